#include "imports/data_stream.h"

#include <zlib.h>

#include <algorithm>

#include "core/unicode.h"

namespace quill::imports {

std::optional<std::span<const std::uint8_t>> DataStream::raw(std::size_t count) {
    if (count > remaining()) return std::nullopt;
    auto taken = data_.subspan(offset_, count);
    offset_ += count;
    return taken;
}

std::optional<std::uint8_t> DataStream::u8() {
    auto b = raw(1);
    if (!b) return std::nullopt;
    return (*b)[0];
}

std::optional<std::uint32_t> DataStream::u32() {
    auto b = raw(4);
    if (!b) return std::nullopt;
    return (std::uint32_t{(*b)[0]} << 24) | (std::uint32_t{(*b)[1]} << 16) | (std::uint32_t{(*b)[2]} << 8) |
           std::uint32_t{(*b)[3]};
}

std::optional<std::int32_t> DataStream::i32() {
    auto v = u32();
    if (!v) return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

std::optional<std::uint64_t> DataStream::u64() {
    auto high = u32();
    auto low = u32();
    if (!high || !low) return std::nullopt;
    return (std::uint64_t{*high} << 32) | *low;
}

std::optional<bool> DataStream::boolean() {
    auto b = u8();
    if (!b) return std::nullopt;
    return *b != 0;
}

std::optional<std::span<const std::uint8_t>> DataStream::bytes() {
    auto length = u32();
    if (!length) return std::nullopt;
    if (*length == 0xFFFFFFFF) return std::span<const std::uint8_t>{};
    return raw(*length);
}

std::optional<std::string> DataStream::string(std::size_t max_bytes) {
    auto length = u32();
    if (!length) return std::nullopt;
    if (*length == 0xFFFFFFFF) return std::string();
    if (*length > max_bytes || *length % 2 != 0) return std::nullopt;
    auto b = raw(*length);
    if (!b) return std::nullopt;
    return utf16_to_utf8(*b, true);
}

std::optional<std::string> utf16_to_utf8(std::span<const std::uint8_t> data, bool big_endian) {
    if (data.size() % 2 != 0) return std::nullopt;
    auto unit = [&](std::size_t i) -> char32_t {
        return big_endian ? (char32_t{data[i]} << 8) | data[i + 1] : (char32_t{data[i + 1]} << 8) | data[i];
    };
    std::string out;
    out.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00) {
            if (i + 2 >= data.size()) return std::nullopt;
            char32_t low = unit(i + 2);
            if (low < 0xDC00 || low >= 0xE000) return std::nullopt;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (c >= 0xDC00 && c < 0xE000) {
            return std::nullopt;
        }
        unicode::append_utf8(out, c);
    }
    return out;
}

namespace {

// Runs a zlib stream through: into `out` (room for exactly `length` bytes) when given, else only
// counted in a scratch block. Whether it made exactly `length` bytes and ended there.
bool inflate_exactly(std::span<const std::uint8_t> input, std::uint64_t length, std::uint8_t* out) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    struct End {
        z_stream& stream;
        ~End() { inflateEnd(&stream); }
    } end{stream};

    constexpr std::size_t kBlock = 1 << 16;
    std::uint8_t block[kBlock];
    std::uint64_t made = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        std::size_t feed = std::min<std::size_t>(input.size(), 1u << 30);
        stream.next_in = const_cast<Bytef*>(input.data());
        stream.avail_in = static_cast<uInt>(feed);
        // Past the length, or when only counting, the output goes to the block: more than
        // `length` bytes is then seen without room for them.
        std::size_t room = kBlock;
        if (out != nullptr && made < length) {
            room = static_cast<std::size_t>(std::min<std::uint64_t>(length - made, 1u << 30));
            stream.next_out = out + made;
        } else {
            stream.next_out = block;
        }
        stream.avail_out = static_cast<uInt>(room);
        rc = inflate(&stream, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) return false;
        std::size_t used = feed - stream.avail_in;
        input = input.subspan(used);
        std::size_t produced = room - stream.avail_out;
        made += produced;
        if (made > length) return false;
        if (rc == Z_OK && used == 0 && produced == 0) return false;  // input ended early
    }
    return made == length;
}

}  // namespace

std::optional<Bytes> q_uncompress(std::span<const std::uint8_t> data, std::uint64_t limit) {
    if (data.size() < 4) return std::nullopt;
    std::uint64_t expected = (std::uint64_t{data[0]} << 24) | (std::uint64_t{data[1]} << 16) |
                             (std::uint64_t{data[2]} << 8) | std::uint64_t{data[3]};
    if (expected > limit) return std::nullopt;
    // Counted first and only then inflated into a buffer of that one size: a stated length is
    // never believed before the stream has made it, and growing a buffer as the stream goes
    // would hold up to three times the length at once (a megabyte of zeros makes a gigabyte).
    std::span<const std::uint8_t> stream = data.subspan(4);
    if (!inflate_exactly(stream, expected, nullptr)) return std::nullopt;
    Bytes out(static_cast<std::size_t>(expected));
    if (!inflate_exactly(stream, expected, out.data())) return std::nullopt;
    return out;
}

}  // namespace quill::imports
