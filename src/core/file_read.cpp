#include "core/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/file_descriptor.h"

namespace quill {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

Result<FileRead> read_regular_file(const std::filesystem::path& path, std::optional<std::size_t> limit) {
    // Opening a pipe without a writer would wait; without O_NONBLOCK it would never return.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) return fail(Error::os(errno, path.string()));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return fail(Error::os(errno, path.string()));
    if (S_ISDIR(status.st_mode)) return fail(Error::os(EISDIR, path.string()));
    if (!S_ISREG(status.st_mode)) return fail(Error::plain(path.string() + ": not a regular file"));
    auto size = static_cast<std::size_t>(std::max<off_t>(status.st_size, 0));
    if (limit && size > *limit) return FileRead{{}, true};

    // The file may grow while it is read: never more than the limit and one byte.
    std::size_t most = limit ? *limit + 1 : static_cast<std::size_t>(-1);
    FileRead read;
    read.data.reserve(std::min(size, most));
    for (;;) {
        std::size_t want = std::min(kChunk, most - read.data.size());
        if (want == 0) break;
        std::size_t at = read.data.size();
        if (at == read.data.capacity()) {
            // At the size the file had: one byte tells its end, without growing the buffer to
            // twice the file's size only to find nothing more.
            char probe = 0;
            ssize_t count = ::read(file.get(), &probe, 1);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) return fail(Error::os(errno, path.string()));
            if (count == 0) break;
            read.data.push_back(static_cast<std::uint8_t>(probe));
            continue;
        }
        want = std::min(want, read.data.capacity() - at);
        read.data.resize(at + want);
        ssize_t count = ::read(file.get(), read.data.data() + at, want);
        if (count < 0 && errno == EINTR) {
            read.data.resize(at);
            continue;
        }
        if (count < 0) return fail(Error::os(errno, path.string()));
        read.data.resize(at + static_cast<std::size_t>(count));
        if (count == 0) break;
    }
    if (limit && read.data.size() > *limit) return FileRead{{}, true};
    return read;
}

}  // namespace quill
