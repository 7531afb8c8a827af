#include "instance/data_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "core/file_descriptor.h"
#include "instance/instance_lock.h"
#include "store/database.h"

namespace quill::main {
namespace {

std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Narrows what others may read or write to `mode`, on the object opened, never through a link.
void narrow(const std::filesystem::path& path, int flags, mode_t mode, std::vector<std::string>& warnings) {
    FileDescriptor object(::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    // Missing (made later, privately) or a link (refused when it is opened): nothing to narrow.
    if (object.get() < 0) return;
    struct stat status {};
    if (::fstat(object.get(), &status) != 0 || (status.st_mode & 077) == 0) return;
    if (status.st_uid != ::geteuid()) {
        warnings.push_back(path.string() + " is open to other users (mode " + octal(status.st_mode) +
                           ") and belongs to another user, so its permissions were left as they are");
        return;
    }
    if (::fchmod(object.get(), mode) != 0)
        warnings.push_back(path.string() +
                           " is open to other users, and narrowing it failed: " + Error::os(errno).message());
}

}  // namespace

Result<std::filesystem::path> data_folder(const Environment& environment) {
    if (auto xdg = environment("XDG_DATA_HOME"); xdg && !xdg->empty() && xdg->front() == '/')
        return std::filesystem::path(*xdg) / "Quillstack";
    auto home = environment("HOME");
    // An empty HOME would put the history under whatever folder the process started in.
    if (!home || home->empty()) return fail(Error::plain("Missing home directory"));
    return std::filesystem::path(*home) / ".local/share/Quillstack";
}

Result<PreparedDataFolder> prepare_data_folder(const std::filesystem::path& folder) {
    if (auto made = store::create_private_folder(folder); !made) return fail(made.error());
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr), &std::free);
    if (!real) return fail(Error::os(errno, folder.string()));

    PreparedDataFolder prepared{real.get(), {}};
    narrow(prepared.path, O_RDONLY | O_DIRECTORY, 0700, prepared.warnings);
    for (const char* name : {store::kHistoryFileName, kLockFileName})
        narrow(prepared.path / name, O_RDONLY, 0600, prepared.warnings);
    return prepared;
}

}  // namespace quill::main
