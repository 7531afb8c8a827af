#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/text.h"
#include "imports/safe_open.h"

// The private folder an import reads another manager's files from, so that nothing in the
// manager's folder is locked, written or created, and what is read is what was checked.
namespace quill::imports {

// A private folder of copies made under `scratch`, removed with everything in it. Folders a
// process left behind more than a day ago are removed on the way.
class Stage {
public:
    static Result<Stage> make(const std::filesystem::path& scratch);

    Stage(Stage&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    Stage& operator=(Stage&&) = delete;
    ~Stage();

    const std::filesystem::path& path() const { return path_; }

private:
    explicit Stage(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

// What the private copies made on a thread have written and have yet to write, for the window
// of the pass that makes them; a thread's copies count into the meter MeteredCopies sets.
struct CopyMeter {
    std::atomic<std::uint64_t> copied{0};
    std::atomic<std::uint64_t> total{0};
};

class MeteredCopies {
public:
    explicit MeteredCopies(CopyMeter& meter);
    ~MeteredCopies();
    MeteredCopies(const MeteredCopies&) = delete;
    MeteredCopies& operator=(const MeteredCopies&) = delete;

private:
    CopyMeter* previous_;
};

// Copies the whole open file, as it is now, into a new file at `to`. Holes stay holes, so a
// sparse file costs only its data; when the data would not fit in the free space of `to`'s
// file system, nothing is copied and the error says how much is needed. A set `stop` ends the
// copy with an error coded clip::kStreamStopped.
Result<> copy_file(int from, const std::filesystem::path& to, const std::atomic<bool>* stop = nullptr);

enum class Links {
    Refused,  // a link, or anything but a regular file, is an error
    Skipped,  // as if there were no such file
};

// Opens `name` in the folder and copies it into the stage under the same name; false when the
// folder has no such file. A link is never followed.
Result<bool> copy_into(int folder, const std::string& name, const Stage& stage, const std::atomic<bool>* stop = nullptr,
                       Links links = Links::Refused);

// The free space message's text.
Text not_enough_space(std::uint64_t needed, std::uint64_t available);

}  // namespace quill::imports

namespace quill::imports {

// A private copy mapped for reading: its bytes cost address space, not memory.
class MappedFile {
public:
    static Result<MappedFile> map(const std::filesystem::path& path);

    MappedFile(MappedFile&& other) noexcept : data_(other.data_), size_(other.size_) { other.data_ = nullptr; }
    MappedFile& operator=(MappedFile&& other) noexcept;
    ~MappedFile();

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

private:
    MappedFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// The names in an open folder (opened again for reading its entries), links and all.
Result<std::vector<std::string>> folder_names(int folder);

}  // namespace quill::imports
