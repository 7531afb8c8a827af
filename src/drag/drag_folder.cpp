/*
 * Chooses the folder for dragged files and clears old ones out of it. The sweep opens the folder
 * once and does its checks, listing and deletions through that one descriptor. If the folder can't
 * be opened or fails a check, nothing is deleted.
 */
#include "drag/drag_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string_view>

namespace quill::drag {
namespace {

constexpr std::string_view kPrefix = "Quillstack-";
constexpr std::time_t kStaleSeconds = 86'399;

std::filesystem::path temporary_folder() {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(name);
        // An empty or relative value is passed over, and the next choice is tried.
        if (value != nullptr && value[0] == '/') return value;
    }
    return "/tmp";
}

}  // namespace

std::filesystem::path drag_folder() { return temporary_folder() / (std::string(kApplicationId) + ".drag"); }

void remove_stale_drag_files(const std::filesystem::path& folder) {
    // Opened without following a link, then checked through the descriptor, so the
    // folder cannot be swapped between the check and the deletions.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return;
    }
    // On success the stream owns fd: closedir closes it, and the calls below may use it until
    // then.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name(entry->d_name);
        if (name.size() <= 10 || !name.starts_with(kPrefix)) continue;
        struct stat file {};
        if (::fstatat(fd, entry->d_name, &file, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(file.st_mode)) continue;
        // Ages are in whole seconds, so the first age deleted is 86,400, exactly 24 hours.
        if (now - file.st_mtime > kStaleSeconds) ::unlinkat(fd, entry->d_name, 0);
    }
    ::closedir(dir);
}

void remove_stale_drag_files() { remove_stale_drag_files(drag_folder()); }

}  // namespace quill::drag
