#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <variant>

#include "clip/payload_stream.h"
#include "core/clip_content.h"
#include "core/error.h"
#include "imports/reader.h"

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

// A file holding a representation's bytes: Pasty's external file itself, or a temporary copy
// of bytes that lie in the database.
struct DataFile {
    std::filesystem::path path;
    TemporaryFile copy;
};

// The bytes of one Core Data blob value: after the marker 1 in the database, or, with the
// marker 2, in the external data file it names.
class StoredData {
public:
    // Nothing when the value is not a blob, has another marker or a malformed reference, or
    // names an external file that is missing, a link or not a regular file.
    static Result<std::optional<StoredData>> locate(Reader& reader, BlobAddress address);

    std::uint64_t size() const { return size_; }

    // The bytes, when there are at most `limit` of them (and exactly size() still).
    Result<std::optional<Bytes>> read_all(std::uint64_t limit);

    // The bytes from the start, block by block; a set `stop` ends the reading with an error
    // coded clip::kStreamStopped. Lives no longer than this object.
    std::unique_ptr<clip::DataSource> source(const std::atomic<bool>* stop);

    // A file holding the bytes, copied into `folder` when they lie in the database.
    Result<DataFile> as_file(const std::filesystem::path& folder, const std::atomic<bool>* stop);

private:
    StoredData(std::variant<Blob, ExternalFile> where, std::uint64_t size) : where_(std::move(where)), size_(size) {}

    std::variant<Blob, ExternalFile> where_;
    std::uint64_t size_ = 0;
};

}  // namespace quill::imports
