/*
 * Turns a stored value into readable bytes, whether they lie in the database or in an external
 * file. The first byte decides: 1 means the data follows in the blob, 2 means a reference to a
 * file. locate settles this once, and the other methods branch on what it kept.
 */
#include "imports/stored_data.h"

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace quill::imports {
namespace {

// The value's bytes after its marker.
class BlobSource final : public clip::DataSource {
public:
    BlobSource(Blob& blob, const std::atomic<bool>* stop) : blob_(blob), stop_(stop) {}

    Result<bool> read(std::span<std::uint8_t> buffer) override {
        if (auto stopped = check_stop(stop_); !stopped) return fail(stopped.error());
        // All or nothing: a blob of 6 bytes has 5 after the marker, so after a read of 4 a request
        // for 2 returns false and leaves the offset alone. The offset never passes the size, so
        // the subtraction cannot wrap.
        if (buffer.size() > blob_.size() - offset_) return false;
        if (auto done = blob_.read(offset_, buffer); !done) return fail(done.error());
        offset_ += buffer.size();
        return true;
    }

    Result<bool> at_end() override { return offset_ == blob_.size(); }

private:
    // Borrowed from the StoredData that made this source, which must stay alive and in place while
    // it is read.
    Blob& blob_;
    const std::atomic<bool>* stop_;
    std::uint64_t offset_ = 1;
};

}  // namespace

Result<std::optional<StoredData>> StoredData::locate(Reader& reader, BlobAddress address) {
    auto length = reader.blob_length(address);
    if (!length) return fail(length.error());
    // NULL, text, numbers and empty blobs hold no data, which is not an error; past this point
    // there is a marker to read.
    if (!*length || **length == 0) return std::nullopt;
    auto blob = reader.open_blob(address);
    if (!blob) return fail(blob.error());

    std::uint8_t marker = 0;
    if (auto read = blob->read(0, std::span(&marker, 1)); !read) return fail(read.error());
    if (marker == 1) {
        std::uint64_t size = blob->size() - 1;
        return StoredData(std::move(*blob), size);
    }
    // 38 bytes are the marker, 36 characters of UUID and the closing zero.
    if (marker != 2 || blob->size() != kExternalReferenceBytes) return std::nullopt;

    std::array<std::uint8_t, kExternalReferenceBytes> reference{};
    if (auto read = blob->read(0, reference); !read) return fail(read.error());
    auto file = reader.external_file(reference);
    if (!file) return fail(file.error());
    if (!*file) return std::nullopt;
    std::uint64_t size = (*file)->file.size;
    return StoredData(std::move(**file), size);
}

Result<std::optional<Bytes>> StoredData::read_all(std::uint64_t limit) {
    // Checked before the allocation, so a huge value costs no memory.
    if (size_ > limit) return std::nullopt;
    Bytes data(static_cast<std::size_t>(size_));
    auto source = this->source(nullptr);
    auto filled = source->read(data);
    if (!filled) return fail(filled.error());
    auto ended = source->at_end();
    if (!ended) return fail(ended.error());
    // An external file that changed since it was opened is not the data it was.
    if (!*filled || !*ended) return std::nullopt;
    return data;
}

std::unique_ptr<clip::DataSource> StoredData::source(const std::atomic<bool>* stop) {
    if (auto* blob = std::get_if<Blob>(&where_)) return std::make_unique<BlobSource>(*blob, stop);
    return file_source(std::get<ExternalFile>(where_).file.fd.get(), stop);
}

Result<DataFile> StoredData::as_file(const std::filesystem::path& folder, const std::atomic<bool>* stop) {
    // An external file already has a path and is handed out without a copy.
    if (auto* external = std::get_if<ExternalFile>(&where_)) return DataFile{external->path, {}};

    return PictureData::as_file(folder, stop);
}

}  // namespace quill::imports
