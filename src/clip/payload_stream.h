#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "clip/clip_builder.h"
#include "core/clip_content.h"
#include "core/error.h"

// The payload encoding of a content whose large representations are not held in memory:
// their bytes are read from where they lie as the encoding passes, so a picture of any size
// costs one block of memory to hash or to store.
namespace quill::clip {

inline constexpr std::size_t kStreamBlockBytes = 65'536;

// A source fails with this code when it was asked to stop; nothing it fed is kept.
inline constexpr int kStreamStopped = 0x5374;  // "St"

// Bytes read in order, from the start.
class DataSource {
public:
    virtual ~DataSource() = default;
    // Fills all of `buffer` with the next bytes; false when the data ends first.
    virtual Result<bool> read(std::span<std::uint8_t> buffer) = 0;
    // Whether the data ends where the reads so far stopped.
    virtual Result<bool> at_end() = 0;
};

// One representation of `StreamedContent::content` whose data (empty there) is `length`
// bytes of `source`.
struct StreamedData {
    std::size_t item = 0;
    std::size_t representation = 0;
    std::uint64_t length = 0;
    DataSource* source = nullptr;
};

struct StreamedContent {
    ClipContent content;
    // In payload order: by item, then by representation.
    std::vector<StreamedData> streamed;
};

std::uint64_t payload_size(const StreamedContent& content);
// The per-clip measure: the sum of every representation's data length.
std::uint64_t data_size(const StreamedContent& content);

using PayloadSink = std::function<Result<>(std::span<const std::uint8_t>)>;

// Feeds the payload encoding to `sink` in order, at most kStreamBlockBytes at a time, and
// gives its SHA-256. Nothing when a source's data is not exactly its length.
Result<std::optional<std::array<std::uint8_t, 32>>> stream_payload(const StreamedContent& content,
                                                                   const PayloadSink& sink);

// The columns build_clip gives for the whole content, the payload left empty and the hash
// zero (stream_payload gives it). Streamed data must be pictures: an image clip's hash is
// taken over its whole payload, and nothing but the type of a picture decides a column.
Result<BuiltClip> build_streamed_clip(const StreamedContent& content, std::optional<std::string_view> caller_title,
                                      std::uint64_t thumbnail_length);

}  // namespace quill::clip
