/*
 * Checks that a clip whose pictures arrive from a DataSource in blocks gives the same encoding,
 * hash and columns as one held in memory. Pictures builds both forms from the same bytes, and the
 * tests compare stream_payload with encode_payload and build_streamed_clip with build_clip. The
 * other tests cover sources of the wrong length, stopped sources, failing sinks and entries that
 * do not fit the content.
 */
#include <gtest/gtest.h>

#include "clip/clip_builder.h"
#include "clip/digest.h"
#include "clip/memory_source.h"
#include "clip/payload.h"
#include "clip/payload_stream.h"

namespace quill::clip {
namespace {

// Without the i / 977 term the bytes would repeat every 256, and swapped or repeated blocks could
// go unnoticed. The seed makes pictures differ from each other.
Bytes pattern(std::size_t size, std::uint8_t seed) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 31 + i / 977);
    return out;
}

// A picture clip with its pictures in memory, and the same with them streamed.
struct Pictures {
    ClipContent whole;
    StreamedContent streamed;
    // Owns the sources that streamed points to. Each sits behind its own pointer, so its address
    // holds while the vector grows.
    std::vector<std::unique_ptr<test::MemorySource>> sources;

    explicit Pictures(std::initializer_list<std::size_t> sizes) {
        ClipItem item{{{"public.utf8-plain-text", to_bytes("caption")}}};
        ClipItem placeholder = item;
        std::uint8_t seed = 1;
        for (std::size_t size : sizes) {
            Bytes data = pattern(size, seed++);
            item.representations.push_back({"public.png", data});
            sources.push_back(std::make_unique<test::MemorySource>(data));
            // The entry gives item index, representation index, length and source. The index is
            // read before the empty placeholder is pushed, so the first picture gets 1, after the
            // caption at 0; the item index is 1 because an HTML item comes first.
            streamed.streamed.push_back({1, placeholder.representations.size(), size, sources.back().get()});
            placeholder.representations.push_back({"public.png", {}});
        }
        whole = {ClipItem{{{"public.html", to_bytes("<p>x</p>")}}}, item};
        streamed.content = {ClipItem{{{"public.html", to_bytes("<p>x</p>")}}}, placeholder};
    }
};

TEST(PayloadStream, GivesTheEncodingAndHashOfTheWholeContent) {
    // Empty, smaller than a block, a block exactly, across several blocks and varint lengths.
    Pictures pictures{0, 100, kStreamBlockBytes, 3 * kStreamBlockBytes + 17, 20'000};
    Bytes expected = encode_payload(pictures.whole);
    EXPECT_EQ(payload_size(pictures.streamed), expected.size());
    // Counts data only, without types or lengths: 8 for "<p>x</p>", 7 for "caption", then the
    // pictures.
    EXPECT_EQ(data_size(pictures.streamed), 8u + 7u + 100 + kStreamBlockBytes + 3 * kStreamBlockBytes + 17 + 20'000);

    Bytes out;
    std::size_t largest_block = 0;
    auto hash = stream_payload(pictures.streamed, [&](std::span<const std::uint8_t> block) -> Result<> {
        largest_block = std::max(largest_block, block.size());
        out.insert(out.end(), block.begin(), block.end());
        return {};
    });
    ASSERT_TRUE(hash) << hash.error().chain();
    // The outer result reports errors; the inner value is missing when a source's length is wrong,
    // so both need a check.
    ASSERT_TRUE(*hash);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(**hash, test::sha256_of(expected));
    EXPECT_LE(largest_block, kStreamBlockBytes);
}

// With 1000 bytes declared, 999 makes a read come up short and 1001 leaves a byte over. Neither is
// an error: the call succeeds without a hash.
TEST(PayloadStream, ASourceOfAnotherLengthGivesNothing) {
    for (std::size_t actual : {999u, 1001u}) {
        test::MemorySource source(Bytes(actual, 7));
        StreamedContent content{{ClipItem{{{"public.png", {}}}}}, {{0, 0, 1000, &source}}};
        auto hash = stream_payload(content, [](auto) -> Result<> { return {}; });
        ASSERT_TRUE(hash);
        EXPECT_FALSE(*hash) << actual;
    }
}

TEST(PayloadStream, AStoppedSourceOrAFailingSinkEndsTheStream) {
    test::MemorySource source(Bytes(5 * kStreamBlockBytes, 7));
    // Two reads succeed and the third fails with kStreamStopped, so the stop falls in the middle
    // of the picture.
    source.reads_before_stop = 2;
    StreamedContent content{{ClipItem{{{"public.png", {}}}}}, {{0, 0, 5 * kStreamBlockBytes, &source}}};
    auto stopped = stream_payload(content, [](auto) -> Result<> { return {}; });
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().code(), kStreamStopped);

    test::MemorySource fresh(Bytes(10, 7));
    content.streamed[0] = {0, 0, 10, &fresh};
    auto failed = stream_payload(content, [](auto) -> Result<> { return fail(Error::plain("disk full")); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "disk full");
}

// The first entry names representation 1 of an item that has only one, the second an item 3 that
// does not exist. Both must be errors, not an empty result.
TEST(PayloadStream, StreamedDataMustMatchTheContent) {
    test::MemorySource source(Bytes(10, 7));
    StreamedContent content{{ClipItem{{{"public.png", {}}}}}, {{0, 1, 10, &source}}};
    EXPECT_FALSE(stream_payload(content, [](auto) -> Result<> { return {}; }));
    content.streamed = {{3, 0, 10, &source}};
    EXPECT_FALSE(stream_payload(content, [](auto) -> Result<> { return {}; }));
}

TEST(StreamedClip, HasTheColumnsOfTheWholeClip) {
    Pictures pictures{70'000, 12};
    auto whole = build_clip(pictures.whole, "Title", 900);
    auto streamed = build_streamed_clip(pictures.streamed, "Title", 900);
    ASSERT_TRUE(whole && streamed);
    EXPECT_EQ(streamed->kind, "image");
    EXPECT_EQ(streamed->preview, whole->preview);
    EXPECT_EQ(streamed->search, whole->search);
    EXPECT_EQ(streamed->title, whole->title);
    EXPECT_EQ(streamed->web_host, whole->web_host);
    EXPECT_EQ(streamed->cost, whole->cost);
    // The payload stays empty, yet the cost above must equal that of the whole clip, so it has to
    // count the encoded size.
    EXPECT_TRUE(streamed->payload.empty());
}

TEST(StreamedClip, OnlyPicturesAreStreamed) {
    test::MemorySource source(to_bytes("text"));
    StreamedContent content{{ClipItem{{{"public.utf8-plain-text", {}}}}}, {{0, 0, 4, &source}}};
    EXPECT_FALSE(build_streamed_clip(content, std::nullopt, 0));
}

}  // namespace
}  // namespace quill::clip
