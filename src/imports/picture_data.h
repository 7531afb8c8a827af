#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "clip/payload_stream.h"
#include "core/clip_content.h"
#include "core/error.h"
#include "imports/safe_open.h"

// The bytes of a picture an imported item holds, wherever they lie: read as a stream for the
// payload and as a file for the thumbnail.
namespace quill::imports {

// A file that goes when the object does.
class TemporaryFile {
public:
    TemporaryFile() = default;
    explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
    TemporaryFile(TemporaryFile&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    TemporaryFile& operator=(TemporaryFile&& other) noexcept;
    ~TemporaryFile();

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A file holding a picture's bytes: the manager's own file, or a temporary copy.
struct DataFile {
    std::filesystem::path path;
    TemporaryFile copy;
};

class PictureData {
public:
    virtual ~PictureData() = default;

    virtual std::uint64_t size() const = 0;
    // The bytes from the start, block by block; a set `stop` ends the reading with an error
    // coded clip::kStreamStopped. Lives no longer than this object.
    virtual std::unique_ptr<clip::DataSource> source(const std::atomic<bool>* stop) = 0;
    // A file holding the bytes, copied into `folder` when they lie elsewhere.
    virtual Result<DataFile> as_file(const std::filesystem::path& folder, const std::atomic<bool>* stop);
};

// A picture already in memory (it came out of a serialised or compressed record).
class MemoryPicture final : public PictureData {
public:
    explicit MemoryPicture(Bytes bytes) : bytes_(std::move(bytes)) {}

    std::uint64_t size() const override { return bytes_.size(); }
    std::unique_ptr<clip::DataSource> source(const std::atomic<bool>* stop) override;

private:
    Bytes bytes_;
};

// A picture file of the manager's, open and checked to be regular.
class FilePicture final : public PictureData {
public:
    explicit FilePicture(OpenedFile file) : file_(std::move(file)) {}

    std::uint64_t size() const override { return file_.size; }
    // The thumbnail reads a copy: the name could point elsewhere by then.
    std::unique_ptr<clip::DataSource> source(const std::atomic<bool>* stop) override;

private:
    OpenedFile file_;
};

Result<> check_stop(const std::atomic<bool>* stop);

// Reads an open file from `offset` on, as a source.
std::unique_ptr<clip::DataSource> file_source(int fd, const std::atomic<bool>* stop);

}  // namespace quill::imports
