/*
 * Checks how size preferences in MiB become byte limits, and how a change in size is judged
 * against such a limit. Many cases sit at the edges of 64-bit integers, where a plain sum or
 * product would wrap. An empty optional means no limit.
 */
#include "store/size_limit.h"

#include <gtest/gtest.h>

#include <limits>

#include "store/limits.h"

namespace quill::store {
namespace {

struct FitCase {
    std::uint64_t used;
    std::int64_t growth;
    std::optional<std::uint64_t> limit;
    bool fits;
};

TEST(SizeLimit, FitsWithoutWrappingAtTheEdges) {
    constexpr auto kMaxU = std::numeric_limits<std::uint64_t>::max();
    constexpr auto kMaxI = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMinI = std::numeric_limits<std::int64_t>::min();
    // The limit itself still fits: 90 + 10 within 100. For kMaxU + kMaxI, a wrapped sum would be
    // 2^63 - 2 and wrongly seem to fit. kMinI has no positive counterpart in 64 bits, so it cannot
    // simply be negated.
    const FitCase cases[] = {
        {0, 0, std::nullopt, true}, {kMaxU, kMaxI, std::nullopt, true},
        {90, 10, 100, true},        {90, 11, 100, false},
        {101, 0, 100, false},                             // already over: nothing fits, not even nothing
        {101, -1, 100, true},                             // a smaller thumbnail brings it back within
        {101, -2, 100, true},       {5, -10, 100, true},  // shrinking below zero stays at zero
        {0, kMinI, 100, true},      {kMaxU, kMaxI, kMaxU, false},
        {1, kMaxI, kMaxU, true},
    };
    for (const FitCase& c : cases)
        EXPECT_EQ(fits_size_limit(c.used, c.growth, c.limit), c.fits)
            << c.used << " + " << c.growth << " within " << (c.limit ? std::to_string(*c.limit) : "none");
}

TEST(SizeLimit, BytesOfTheLimit) {
    Preferences preferences;
    preferences.history_limit_mib = 0;
    EXPECT_EQ(size_limit_bytes(preferences), std::nullopt);
    preferences.history_limit_mib = 8;
    EXPECT_EQ(size_limit_bytes(preferences), 8 * kMib);
    // So large that the bytes would not fit in 64 bits: no limit.
    preferences.history_limit_mib = kSizeLimitNoCapMib;
    EXPECT_EQ(size_limit_bytes(preferences), std::nullopt);
    preferences.history_limit_mib = kSizeLimitNoCapMib - 1;
    EXPECT_EQ(size_limit_bytes(preferences), (kSizeLimitNoCapMib - 1) * kMib);
}

}  // namespace
}  // namespace quill::store

namespace quill::store {
namespace {

TEST(ItemLimit, InBytesUnlessThereIsNone) {
    EXPECT_EQ(item_limit_bytes(0), std::nullopt);
    EXPECT_EQ(item_limit_bytes(1), kMib);
    // The largest value that converts: 2^44 MiB would be 2^64 bytes, one more than 64 bits can
    // hold, and so counts as no limit.
    EXPECT_EQ(item_limit_bytes((std::uint64_t{1} << 44) - 1), ((std::uint64_t{1} << 44) - 1) * kMib);
    EXPECT_EQ(item_limit_bytes(std::uint64_t{1} << 44), std::nullopt);
}

}  // namespace
}  // namespace quill::store
