#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "core/clip_content.h"
#include "core/error.h"

namespace quill::clip {

// The stored form of a clip's content: LEB128 counts and lengths around each
// item's types and data.
Bytes encode_payload(const ClipContent& content);

// The same encoding handed to `piece` a part at a time (a count, a type, a data), so that a
// large content is never copied whole; representations for which `skip` is true are left out.
using PayloadPiece = std::function<void(std::span<const std::uint8_t>)>;
void encode_payload_pieces(const ClipContent& content, const PayloadPiece& piece,
                           const std::function<bool(const Representation&)>& skip = {});
// The length of encode_payload(content).
std::uint64_t encoded_payload_size(const ClipContent& content);

// Fails on a truncated buffer, an over-long varint or a type that is not UTF-8;
// bytes after the last item are ignored.
Result<ClipContent> decode_payload(std::span<const std::uint8_t> payload);

void append_varint(Bytes& out, std::uint64_t value);

// Reads one unsigned LEB128 varint (at most 10 bytes, the tenth at most 1) at `pos` and
// moves `pos` past it.
enum class VarintStatus { Ok, Truncated, Overlong };
VarintStatus read_varint(std::span<const std::uint8_t> data, std::size_t& pos, std::uint64_t& value);

}  // namespace quill::clip
