#include "clip/payload.h"

#include "core/unicode.h"

namespace quill::clip {
namespace {

constexpr TextPair kTruncated{"The clip data is truncated.", "Дані запису обрізано."};
constexpr TextPair kBadNumber{"The clip data has an invalid length.", "Дані запису мають неправильну довжину."};
constexpr TextPair kBadType{"The clip data has an invalid type name.", "Дані запису мають неправильну назву типу."};

// Keeps pos_ at or below the size of the data, which the subtractions below rely on. It only views
// the buffer.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

    Result<std::uint64_t> varint() {
        std::uint64_t value = 0;
        switch (read_varint(data_, pos_, value)) {
            case VarintStatus::Ok: return value;
            case VarintStatus::Truncated: return fail(kTruncated);
            case VarintStatus::Overlong: break;
        }
        return fail(kBadNumber);
    }

    Result<std::span<const std::uint8_t>> bytes(std::uint64_t length) {
        // Comparing with what is left, instead of adding length to pos_, cannot overflow however
        // large the length is.
        if (length > data_.size() - pos_) return fail(kTruncated);
        auto out = data_.subspan(pos_, static_cast<std::size_t>(length));
        pos_ += static_cast<std::size_t>(length);
        return out;
    }

    std::size_t remaining() const { return data_.size() - pos_; }

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

}  // namespace

VarintStatus read_varint(std::span<const std::uint8_t> data, std::size_t& pos, std::uint64_t& value) {
    value = 0;
    for (int i = 0; i < 10; ++i) {
        if (pos >= data.size()) return VarintStatus::Truncated;
        std::uint8_t byte = data[pos++];
        // Nine bytes fill 63 bits, so the tenth has room for one bit and may not announce another
        // byte.
        if (i == 9 && byte > 1) return VarintStatus::Overlong;
        // Seven bits per byte, lowest first: 0xAC 0x02 gives 44 + (2 << 7) = 300. Zero padding
        // within the ten bytes is accepted, so 0x80 0x00 reads as 0.
        value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0) return VarintStatus::Ok;
    }
    return VarintStatus::Overlong;
}

void append_varint(Bytes& out, std::uint64_t value) {
    while (value >= 0x80) {
        // The cast keeps the low seven bits, and the set top bit says that more follow.
        out.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(value));
}

Bytes encode_payload(const ClipContent& content) {
    // An estimate for the reservation only: ten bytes for the item count and twenty for the two
    // lengths of each representation. Representation counts are left out; the vector grows if it
    // must.
    std::size_t size = 10;
    for (const auto& item : content)
        for (const auto& rep : item.representations) size += rep.type.size() + rep.data.size() + 20;
    Bytes out;
    out.reserve(size);
    append_varint(out, content.size());
    for (const auto& item : content) {
        append_varint(out, item.representations.size());
        for (const auto& rep : item.representations) {
            append_varint(out, rep.type.size());
            out.insert(out.end(), rep.type.begin(), rep.type.end());
            append_varint(out, rep.data.size());
            out.insert(out.end(), rep.data.begin(), rep.data.end());
        }
    }
    return out;
}

namespace {

std::size_t varint_length(std::uint64_t value) {
    std::size_t length = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++length;
    }
    return length;
}

}  // namespace

void encode_payload_pieces(const ClipContent& content, const PayloadPiece& piece,
                           const std::function<bool(const Representation&)>& skip) {
    auto varint = [&](std::uint64_t value) {
        Bytes encoded;
        append_varint(encoded, value);
        piece(encoded);
    };
    auto bytes = [&](std::span<const std::uint8_t> data) {
        if (!data.empty()) piece(data);
    };
    varint(content.size());
    for (const auto& item : content) {
        std::size_t kept = 0;
        for (const auto& rep : item.representations)
            if (!skip || !skip(rep)) ++kept;
        varint(kept);
        for (const auto& rep : item.representations) {
            if (skip && skip(rep)) continue;
            varint(rep.type.size());
            bytes({reinterpret_cast<const std::uint8_t*>(rep.type.data()), rep.type.size()});
            varint(rep.data.size());
            bytes(rep.data);
        }
    }
}

std::uint64_t encoded_payload_size(const ClipContent& content) {
    std::uint64_t size = varint_length(content.size());
    for (const auto& item : content) {
        size += varint_length(item.representations.size());
        for (const auto& rep : item.representations)
            size += varint_length(rep.type.size()) + rep.type.size() + varint_length(rep.data.size()) + rep.data.size();
    }
    return size;
}

Result<ClipContent> decode_payload(std::span<const std::uint8_t> payload) {
    Reader reader(payload);
    auto items = reader.varint();
    if (!items) return fail(items.error());
    ClipContent content;
    // Each item takes at least one byte, so a count beyond the data is truncation.
    if (*items > reader.remaining()) return fail(kTruncated);
    content.reserve(static_cast<std::size_t>(*items));
    for (std::uint64_t i = 0; i < *items; ++i) {
        auto reps = reader.varint();
        if (!reps) return fail(reps.error());
        // Each representation takes at least two bytes, so this refuses no valid data, and it
        // stops a damaged count before the reservation.
        if (*reps > reader.remaining()) return fail(kTruncated);
        ClipItem item;
        item.representations.reserve(static_cast<std::size_t>(*reps));
        for (std::uint64_t r = 0; r < *reps; ++r) {
            auto type_length = reader.varint();
            if (!type_length) return fail(type_length.error());
            auto type = reader.bytes(*type_length);
            if (!type) return fail(type.error());
            std::string type_text(reinterpret_cast<const char*>(type->data()), type->size());
            if (!unicode::valid_utf8(type_text)) return fail(kBadType);
            auto data_length = reader.varint();
            if (!data_length) return fail(data_length.error());
            auto data = reader.bytes(*data_length);
            if (!data) return fail(data.error());
            // Type and data are copied, so the content does not depend on the payload buffer
            // afterwards.
            item.representations.push_back({std::move(type_text), Bytes(data->begin(), data->end())});
        }
        content.push_back(std::move(item));
    }
    return content;
}

}  // namespace quill::clip
