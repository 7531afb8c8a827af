/*
 * Opens folders and files relative to descriptors that are already held, so a path that was
 * checked is not looked up again by its full name. A folder handle from the walk or from the
 * subfolder call serves as the base for the next openat. What the source folder itself can cause
 * comes back as a Refusal, other failures as an Error with errno.
 */
#include "imports/safe_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quill::imports {
namespace {

// What a name that could not be opened as a folder is.
Refusal folder_refusal(int folder, const std::string& name) {
    // ENOTDIR alone does not tell a link from a plain file, so the name is looked at once more
    // without following it. A name gone by now counts as Missing.
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return Refusal::Missing;
    return S_ISLNK(status.st_mode) ? Refusal::Link : Refusal::NotRegular;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its stale number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::release() {
    int fd = fd_;
    // The -1 keeps the destructor of the moved-from object from closing a descriptor that now has
    // another owner.
    fd_ = -1;
    return fd;
}

Result<UniqueFd> open_folder_without_links(const std::filesystem::path& folder) {
    if (!folder.is_absolute()) return fail(Error::os(EINVAL, folder.string()));
    UniqueFd current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!current) return fail(Error::os(errno, "/"));
    std::filesystem::path walked = "/";
    for (const auto& part : folder.relative_path()) {
        std::string name = part.string();
        if (name.empty() || name == ".") continue;
        walked /= part;
        // ".." could lead out of the folder that was checked.
        if (name == "..") return fail(Error::os(EINVAL, walked.string()));
        // O_NOFOLLOW guards only the last component of a path, so each openat gets a single name.
        // For "/home/data" that is "home" in "/", then "data" in "home".
        UniqueFd next(::openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return fail(Error::os(errno, walked.string()));
        current = std::move(next);
    }
    return current;
}

Result<OpenOutcome> open_regular_file(int folder, const std::string& name) {
    // A handle that opens nothing: a device or a pipe is looked at, never opened.
    UniqueFd handle(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!handle) {
        if (errno == ENOENT || errno == ENOTDIR) return Refusal::Missing;
        return fail(Error::os(errno, name));
    }
    struct stat seen {};
    if (::fstat(handle.get(), &seen) != 0) return fail(Error::os(errno, name));
    // With O_PATH and O_NOFOLLOW a link opens as itself instead of failing with ELOOP, so it is
    // recognised here by its mode.
    if (S_ISLNK(seen.st_mode)) return Refusal::Link;
    if (!S_ISREG(seen.st_mode)) return Refusal::NotRegular;

    // O_NONBLOCK keeps the open from waiting if a pipe has taken the name since the look.
    UniqueFd file(::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!file) {
        switch (errno) {
            case ENOENT:
            case ENOTDIR: return Refusal::Missing;
            case ELOOP: return Refusal::Link;
            case ENXIO: return Refusal::NotRegular;
            default: return fail(Error::os(errno, name));
        }
    }
    // The first handle is still open, so the inode number it pinned cannot pass to a new file and
    // equal numbers mean the same file.
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0) return fail(Error::os(errno, name));
    // Replaced between the look and the open.
    if (!S_ISREG(opened.st_mode) || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino)
        return Refusal::NotRegular;
    return OpenedFile{std::move(file), static_cast<std::uint64_t>(opened.st_size)};
}

Result<std::variant<UniqueFd, Refusal>> open_subfolder(int folder, const std::string& name) {
    UniqueFd sub(::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub) return sub;
    switch (errno) {
        case ENOENT: return Refusal::Missing;
        case ENOTDIR:
        case ELOOP: return folder_refusal(folder, name);
        default: return fail(Error::os(errno, name));
    }
}

}  // namespace quill::imports
