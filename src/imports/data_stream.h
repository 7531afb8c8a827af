#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/clip_content.h"

// Reading what Qt's QDataStream writes (big-endian, the layout of Qt 4.6 and later), without
// Qt: every length is checked against what is left before anything is taken or allocated.
namespace quill::imports {

class DataStream {
public:
    explicit DataStream(std::span<const std::uint8_t> data) : data_(data) {}

    std::size_t remaining() const { return data_.size() - offset_; }
    bool at_end() const { return offset_ == data_.size(); }

    std::optional<std::uint8_t> u8();
    std::optional<std::uint32_t> u32();
    std::optional<std::int32_t> i32();
    std::optional<std::uint64_t> u64();
    std::optional<bool> boolean();
    // A QByteArray; a null one is empty.
    std::optional<std::span<const std::uint8_t>> bytes();
    // A QString as UTF-8; nothing when it runs past the end, is longer than `max_bytes` as
    // UTF-16, or is not valid UTF-16.
    std::optional<std::string> string(std::size_t max_bytes);
    std::optional<std::span<const std::uint8_t>> raw(std::size_t count);

private:
    std::span<const std::uint8_t> data_;
    std::size_t offset_ = 0;
};

// What qUncompress makes of qCompress's output (the expected length, four bytes big-endian,
// then a zlib stream): nothing when it is damaged, does not have that length, or would pass
// `limit` bytes. The stream is counted through before anything is allocated, then inflated
// into one buffer of its length: a stream that would inflate without end costs no more work
// than `limit`, and none costs more memory than its length.
std::optional<Bytes> q_uncompress(std::span<const std::uint8_t> data, std::uint64_t limit);

// UTF-16 (big- or little-endian) as UTF-8; nothing when it is not valid.
std::optional<std::string> utf16_to_utf8(std::span<const std::uint8_t> data, bool big_endian);

}  // namespace quill::imports
