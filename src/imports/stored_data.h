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
#include "imports/picture_data.h"
#include "imports/reader.h"

namespace quill::imports {

// The bytes of one Core Data blob value: after the marker 1 in the database, or, with the
// marker 2, in the external data file it names.
class StoredData final : public PictureData {
public:
    // Nothing when the value is not a blob, has another marker or a malformed reference, or
    // names an external file that is missing, a link or not a regular file.
    static Result<std::optional<StoredData>> locate(Reader& reader, BlobAddress address);

    std::uint64_t size() const override { return size_; }

    // The bytes, when there are at most `limit` of them (and exactly size() still).
    Result<std::optional<Bytes>> read_all(std::uint64_t limit);

    std::unique_ptr<clip::DataSource> source(const std::atomic<bool>* stop) override;
    // Pasty's external file itself, or a copy of bytes that lie in the database.
    Result<DataFile> as_file(const std::filesystem::path& folder, const std::atomic<bool>* stop) override;

private:
    StoredData(std::variant<Blob, ExternalFile> where, std::uint64_t size) : where_(std::move(where)), size_(size) {}

    std::variant<Blob, ExternalFile> where_;
    std::uint64_t size_ = 0;
};

}  // namespace quill::imports
