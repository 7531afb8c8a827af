#pragma once

#include <array>
#include <optional>
#include <streambuf>

namespace quill::cli {

// Standard output written with write(2), keeping the reason of the first write that failed:
// std::cout's buffer keeps only that something failed, not why.
class DescriptorOutput final : public std::streambuf {
public:
    explicit DescriptorOutput(int fd);
    DescriptorOutput(const DescriptorOutput&) = delete;
    DescriptorOutput& operator=(const DescriptorOutput&) = delete;

    // Writes what is still buffered and closes the descriptor: nothing when everything written
    // arrived, else the errno of the first failure (a full disk, a file-size limit, a share gone).
    std::optional<int> finish();

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    int sync() override;

private:
    bool write_out(const char* data, std::size_t count);
    bool drain();

    int fd_;
    int error_ = 0;
    std::array<char, 64 * 1024> buffer_{};
};

}  // namespace quill::cli
