#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

#include "core/error.h"

// Opening files in a folder that someone else filled: never through a symbolic link, never
// waiting on a pipe or a device, and only what is a regular file.
namespace quill::imports {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    ~UniqueFd();

    int get() const { return fd_; }
    int release();
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// A regular file opened for reading, with its size when it was opened.
struct OpenedFile {
    UniqueFd fd;
    std::uint64_t size = 0;
};

enum class Refusal {
    Missing,     // no such file, or a folder on the way is missing
    Link,        // the name is a symbolic link
    NotRegular,  // a folder, a pipe, a device or a socket
};

using OpenOutcome = std::variant<OpenedFile, Refusal>;

// Opens an absolute folder component by component without following any symbolic link.
// The error's code is the errno of the failing step.
Result<UniqueFd> open_folder_without_links(const std::filesystem::path& folder);

// Opens `name` inside the open folder `folder`. The file is examined before it is opened, so
// a device or a pipe is never opened at all. Other failures than the refusals are errors
// carrying errno as their code.
Result<OpenOutcome> open_regular_file(int folder, const std::string& name);

// Opens the subfolder `name` of the open folder without following a symbolic link;
// Missing or Link (a link or anything but a folder) when it cannot be used.
Result<std::variant<UniqueFd, Refusal>> open_subfolder(int folder, const std::string& name);

}  // namespace quill::imports
