#include "cli/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quill::cli {

DescriptorOutput::DescriptorOutput(int fd) : fd_(fd) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

bool DescriptorOutput::write_out(const char* data, std::size_t count) {
    // After a failure nothing more is written: the output is already incomplete.
    while (count > 0 && error_ == 0) {
        ssize_t written = ::write(fd_, data, count);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) {
            error_ = errno;
            break;
        }
        data += written;
        count -= static_cast<std::size_t>(written);
    }
    return error_ == 0;
}

bool DescriptorOutput::drain() {
    bool written = write_out(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return written;
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
    if (!drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize DescriptorOutput::xsputn(const char* data, std::streamsize count) {
    auto size = static_cast<std::size_t>(count);
    if (size <= static_cast<std::size_t>(epptr() - pptr())) {
        std::memcpy(pptr(), data, size);
        pbump(static_cast<int>(size));
        return count;
    }
    // A large piece (a payload) goes out directly after what is buffered.
    if (!drain() || !write_out(data, size)) return 0;
    return count;
}

int DescriptorOutput::sync() { return drain() ? 0 : -1; }

std::optional<int> DescriptorOutput::finish() {
    drain();
    // A network file system may report a failed write only here.
    if (fd_ >= 0 && ::close(fd_) != 0 && errno != EINTR && error_ == 0) error_ = errno;
    fd_ = -1;
    if (error_ != 0) return error_;
    return std::nullopt;
}

}  // namespace quill::cli
