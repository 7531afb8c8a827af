/*
 * Checks the binary form of clip content: encode_payload and decode_payload must round-trip it,
 * the layout is pinned byte by byte, and damaged input must come back as an error.
 */
#include <gtest/gtest.h>

#include "clip/payload.h"

namespace quill::store {
namespace {

// Covers an item without representations and data of 300 bytes, whose length needs two varint
// bytes.
ClipContent sample() {
    return {ClipItem{{{"public.utf8-plain-text", to_bytes("hello")}, {"public.html", to_bytes("<b>hello</b>")}}},
            ClipItem{}, ClipItem{{{"public.png", Bytes(300, 0xAB)}}}};
}

TEST(Payload, RoundTripsItemsAndOrder) {
    Bytes encoded = clip::encode_payload(sample());
    auto decoded = clip::decode_payload(encoded);
    ASSERT_TRUE(decoded) << decoded.error().message();
    EXPECT_EQ(*decoded, sample());
}

TEST(Payload, EncodesAsLeb128AroundTypesAndData) {
    ClipContent content{ClipItem{{{"t", Bytes(200, 1)}}}};
    Bytes encoded = clip::encode_payload(content);
    // Keeps the indexing below within bounds.
    ASSERT_GE(encoded.size(), 6u);
    EXPECT_EQ(encoded[0], 1);  // items
    EXPECT_EQ(encoded[1], 1);  // representations
    EXPECT_EQ(encoded[2], 1);  // type length
    EXPECT_EQ(encoded[3], 't');
    EXPECT_EQ(encoded[4], 0xC8);  // 200 = 0x48 | 0x80, then 1
    EXPECT_EQ(encoded[5], 0x01);
    EXPECT_EQ(encoded.size(), 6u + 200u);
}

// The leading item count decides where decoding ends, so extra bytes neither fail nor change the
// result.
TEST(Payload, IgnoresBytesAfterTheLastItem) {
    Bytes encoded = clip::encode_payload(sample());
    encoded.push_back(0xFF);
    encoded.push_back(0x00);
    auto decoded = clip::decode_payload(encoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, sample());
}

struct BadPayload {
    const char* name;
    Bytes bytes;
};

class PayloadFailure : public ::testing::TestWithParam<BadPayload> {};

TEST_P(PayloadFailure, IsAnErrorNotACrash) {
    auto decoded = clip::decode_payload(GetParam().bytes);
    EXPECT_FALSE(decoded);
}

// Nine varint bytes carry 63 bits, so a tenth may only add one: 0x02 there would overflow 64 bits.
// "huge_length" claims a type of 4,294,967,295 bytes with none following, and "missing_items"
// promises two items but ends after an empty first one. In "type_not_utf8", 0x28 cannot follow
// 0xC3.
INSTANTIATE_TEST_SUITE_P(
    Payload, PayloadFailure,
    ::testing::Values(
        BadPayload{"empty", {}}, BadPayload{"truncated_item_count", {0x80}}, BadPayload{"missing_items", {0x02, 0x00}},
        BadPayload{"truncated_type", {0x01, 0x01, 0x05, 'a', 'b'}},
        BadPayload{"truncated_data", {0x01, 0x01, 0x01, 'a', 0x04, 1, 2}},
        BadPayload{"varint_eleven_bytes", {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}},
        BadPayload{"varint_tenth_byte_above_one", {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02}},
        BadPayload{"huge_length", {0x01, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        BadPayload{"type_not_utf8", {0x01, 0x01, 0x02, 0xC3, 0x28, 0x00}}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(Payload, TenByteVarintWithTopBitOneDecodes) {
    // 2^63 as a count cannot be honoured, but the varint itself is valid: the failure is truncation.
    Bytes bytes{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01};
    auto decoded = clip::decode_payload(bytes);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().message(), "The clip data is truncated.");
}

}  // namespace
}  // namespace quill::store
