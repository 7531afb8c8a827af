/*
 * Copies files into a private folder and lets them be read from there through a memory mapping.
 * Making a Stage first clears out folders left by earlier processes, then creates a new one that
 * its destructor removes. copy_into opens a name and passes the descriptor to copy_file, which
 * finds the data runs, checks the free space and copies run by run. Progress goes to a per-thread
 * meter, so a MeteredCopies must be alive on the copying thread for anything to be counted.
 */
#include "imports/private_copy.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/text.h"
#include "imports/picture_data.h"

namespace quill::imports {
namespace {

constexpr const char* kStagePrefix = "pasty-import-";
constexpr auto kStaleStage = std::chrono::hours(24);
constexpr std::size_t kCopyBlock = 1 << 20;
constexpr TextPair kNotRegular{"{} must be a regular file", "{} має бути звичайним файлом"};

inline constexpr TextPair kNoSpace{
    "There is not enough free space for a private copy of the history: {} MiB needed, {} MiB free.",
    "Замало вільного місця для окремої копії історії: потрібно {} МіБ, вільно {} МіБ."};

// Whether the stage's name says it is a process's that has ended: "pasty-import-<pid>-…".
bool owner_gone(std::string_view name) {
    // The caller has already matched the prefix; removing more characters than the name has would
    // be undefined.
    name.remove_prefix(std::string_view(kStagePrefix).size());
    std::size_t end = name.find('-');
    if (end == 0 || end == std::string_view::npos) return false;
    pid_t pid = 0;
    for (char c : name.substr(0, end)) {
        // The bound is tested before the multiplication: a pid of 100,000,000 can still grow to
        // 1,000,000,009, which fits in 32 bits, and a further digit is refused.
        if (c < '0' || c > '9' || pid > 100'000'000) return false;
        pid = pid * 10 + (c - '0');
    }
    // Signal 0 sends nothing and only asks whether the process exists. A process of another user
    // gives EPERM, which counts as alive, and 0 is ruled out because kill would take it as the
    // caller's own process group.
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

void remove_stale(const std::filesystem::path& scratch) {
    std::error_code error;
    auto cutoff = std::filesystem::file_time_type::clock::now() - kStaleStage;
    for (const auto& entry : std::filesystem::directory_iterator(scratch, error)) {
        std::error_code ignored;
        std::string name = entry.path().filename().string();
        if (!name.starts_with(kStagePrefix)) continue;
        // is_directory follows links, so a link to a folder needs the second test to be passed
        // over.
        if (!entry.is_directory(ignored) || entry.is_symlink(ignored)) continue;
        // A copy of someone's history is not left lying about longer than needed: one a killed
        // import left goes at once; one whose owner cannot be told, a day later.
        if (owner_gone(name) || entry.last_write_time(ignored) < cutoff)
            std::filesystem::remove_all(entry.path(), ignored);
    }
}

// Null while no MeteredCopies is alive on this thread; copies then go uncounted.
thread_local CopyMeter* meter = nullptr;

// Reads and writes at the same offsets in both files, so the gaps between ranges are never written
// and stay holes.
Result<> copy_range(int from, int to, off_t offset, off_t end, const std::atomic<bool>* stop) {
    std::vector<char> buffer(kCopyBlock);
    while (offset < end) {
        // Looked at once per block, so a stop takes effect after at most 1 MiB more.
        if (auto stopped = check_stop(stop); !stopped) return stopped;
        auto want = static_cast<std::size_t>(std::min<off_t>(end - offset, static_cast<off_t>(buffer.size())));
        ssize_t got = ::pread(from, buffer.data(), want, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(Error::os(errno, "read"));
        // Shorter than it was: the copy ends where the file does now.
        if (got == 0) return {};
        // pwrite may take only part of the block; done moves the buffer position and the file
        // offset on together.
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(got - done), offset + done);
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return fail(Error::os(errno, "write"));
            done += put;
        }
        offset += got;
        if (meter != nullptr) meter->copied.fetch_add(static_cast<std::uint64_t>(got));
    }
    return {};
}

// A run of data from start up to, but not including, end.
struct Extent {
    off_t start = 0;
    off_t end = 0;
};

// Where the file holds data; the whole file when the file system cannot tell.
std::vector<Extent> data_extents(int fd, off_t size) {
    std::vector<Extent> extents;
    off_t offset = 0;
    // Hops from data to hole and on to the next data. With data at 0-4096 and 65536-69632 in a
    // longer file, this gives those two runs, and the next search for data fails with ENXIO.
    while (offset < size) {
        off_t data = ::lseek(fd, offset, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) break;  // only a hole to the end
            return {{0, size}};
        }
        // The end of the file counts as a hole, so data that runs up to it still gets a closing
        // offset.
        off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole < 0) return {{0, size}};
        extents.push_back({data, std::min(hole, size)});
        offset = hole;
    }
    return extents;
}

}  // namespace

// The meter set before is kept and put back, so these can be nested. Destroy them on the thread
// that made them, innermost first, and keep the counted meter alive until then.
MeteredCopies::MeteredCopies(CopyMeter& counted) : previous_(meter) { meter = &counted; }

MeteredCopies::~MeteredCopies() { meter = previous_; }

Text not_enough_space(std::uint64_t needed, std::uint64_t available) {
    constexpr std::uint64_t kMib = 1'048'576;
    // The need is rounded up and the free space down, so that a narrow shortage still shows:
    // 1,572,864 bytes needed with 1,572,863 free reads as 2 MiB needed, 1 MiB free.
    return fill(kNoSpace, {std::to_string((needed + kMib - 1) / kMib), std::to_string(available / kMib)});
}

Result<Stage> Stage::make(const std::filesystem::path& scratch) {
    remove_stale(scratch);
    // The pid in the name is what owner_gone reads later. mkdtemp replaces the X's in place, so
    // pattern then holds the real path, and the folder is open to its owner only.
    std::string pattern = (scratch / (std::string(kStagePrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return fail(Error::os(errno, scratch.string()));
    return Stage(pattern);
}

Stage::~Stage() {
    std::error_code ignored;
    // A moved-from Stage has an empty path and removes nothing.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

Result<> copy_file(int from, const std::filesystem::path& to, const std::atomic<bool>* stop) {
    struct stat status {};
    if (::fstat(from, &status) != 0) return fail(Error::os(errno, "stat"));
    off_t size = status.st_size;
    std::vector<Extent> extents = data_extents(from, size);
    std::uint64_t needed = 0;
    for (const Extent& extent : extents) needed += static_cast<std::uint64_t>(extent.end - extent.start);

    // O_EXCL makes an existing name an error instead of overwriting it, and mode 0600 keeps the
    // copy from other users.
    UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) return fail(Error::os(errno, to.string()));
    struct statvfs space {};
    if (::fstatvfs(out.get(), &space) == 0) {
        // f_bavail counts the blocks an unprivileged process may use, in units of f_frsize. When
        // the file system gives no answer the check is passed over, and a full disk shows up as a
        // write error.
        std::uint64_t available = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
        if (needed > available) return fail(Error(not_enough_space(needed, available), Error::os(ENOSPC, to.string())));
    }
    // Added before the first byte is copied, so that progress is measured against the whole need.
    // A file that shrinks meanwhile leaves copied short of total.
    if (meter != nullptr) meter->total.fetch_add(needed);
    for (const Extent& extent : extents)
        if (auto copied = copy_range(from, out.get(), extent.start, extent.end, stop); !copied) return copied;
    // The holes at the end, and a length the file no longer reaches, are the file's own.
    if (::ftruncate(out.get(), size) != 0) return fail(Error::os(errno, to.string()));
    if (::close(out.release()) != 0) return fail(Error::os(errno, to.string()));
    return {};
}

Result<bool> copy_into(int folder, const std::string& name, const Stage& stage, const std::atomic<bool>* stop,
                       Links links) {
    auto opened = open_regular_file(folder, name);
    if (!opened) return fail(opened.error());
    if (auto* refusal = std::get_if<Refusal>(&*opened)) {
        // A missing file gives false whatever links says; other refusals do so only with
        // Links::Skipped.
        if (*refusal == Refusal::Missing || links == Links::Skipped) return false;
        return fail(Error(fill(kNotRegular, {name})));
    }
    if (auto copied = copy_file(std::get<OpenedFile>(*opened).fd.get(), stage.path() / name, stop); !copied)
        return fail(copied.error());
    return true;
}

}  // namespace quill::imports

#include <dirent.h>
#include <sys/mman.h>

namespace quill::imports {

Result<MappedFile> MappedFile::map(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return fail(Error::os(errno, path.string()));
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return fail(Error::os(errno, path.string()));
    auto size = static_cast<std::size_t>(status.st_size);
    // mmap refuses a length of zero, so an empty file is held as a null pointer with nothing to
    // unmap.
    if (size == 0) return MappedFile(nullptr, 0);
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (data == MAP_FAILED) return fail(Error::os(errno, path.string()));
    // The mapping outlives the descriptor, which fd closes on return.
    return MappedFile(static_cast<const std::uint8_t*>(data), size);
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
        data_ = other.data_;
        size_ = other.size_;
        // A null data_ is what tells the destructor that the mapping has gone to another object.
        other.data_ = nullptr;
    }
    return *this;
}

MappedFile::~MappedFile() {
    if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

Result<std::vector<std::string>> folder_names(int folder) {
    // Opening "." anew gives a descriptor with its own position, so reading the entries does not
    // disturb the caller's, and closedir can close it.
    int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(Error::os(errno, "."));
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        // Saved first because close may change errno.
        int error = errno;
        ::close(fd);
        return fail(Error::os(error, "."));
    }
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(dir);
    // readdir promises no order; sorting gives the same list for the same names.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace quill::imports
