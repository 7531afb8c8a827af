/*
 * Checks the texts for sizes, ages and the combined statistics line against exact strings in
 * English and Ukrainian. The language set by one call stays in force for later ones, so each test
 * picks it first and puts English back at the end.
 */
#include <gtest/gtest.h>

#include "settings/statistics_line.h"

namespace quill::settings {
namespace {

TEST(StatisticsLine, SizesAre1024Based) {
    set_language(Language::English);
    EXPECT_EQ(size_text(1023), "1 KiB");
    EXPECT_EQ(size_text(0), "0 KiB");
    EXPECT_EQ(size_text(1048576), "1.0 MiB");
    // The unit is chosen from the bytes before rounding: one byte short of a MiB still counts in
    // KiB and rounds up to 1024.
    EXPECT_EQ(size_text(1048575), "1024 KiB");
    EXPECT_EQ(size_text(1536LL * 1048576), "1.5 GiB");
    set_language(Language::Ukrainian);
    EXPECT_EQ(size_text(5 * 1048576 / 2), "2.5 МіБ");
    set_language(Language::English);
}

TEST(StatisticsLine, Ages) {
    set_language(Language::English);
    constexpr std::int64_t now = 1'000'000'000'000;
    EXPECT_EQ(age_text(now, now - 59'999), "just now");
    EXPECT_EQ(age_text(now, now + 5000), "just now") << "a time ahead of the clock counts as now";
    EXPECT_EQ(age_text(now, now - 60'000), "1 min");
    // Ages round down: one millisecond short of an hour is still 59 min.
    EXPECT_EQ(age_text(now, now - 3'599'999), "59 min");
    EXPECT_EQ(age_text(now, now - 7'200'000), "2 hr");
    EXPECT_EQ(age_text(now, now - 3 * 86'400'000LL), "3 d");
    set_language(Language::Ukrainian);
    EXPECT_EQ(age_text(now, now - 3 * 86'400'000LL), "3 дн.");
    set_language(Language::English);
}

TEST(StatisticsLine, TheOldestPartOnlyWithClips) {
    set_language(Language::English);
    constexpr std::int64_t now = 1'000'000'000'000;
    EXPECT_EQ(statistics_line({0, 4096, std::nullopt}, now), "Clips: 0 · 4 KiB on disk");
    EXPECT_EQ(statistics_line({12, 3 * 1048576, now - 2 * 86'400'000LL}, now),
              "Clips: 12 · 3.0 MiB on disk · Oldest: 2 d ago");
    EXPECT_EQ(statistics_line({1, 4096, now}, now), "Clips: 1 · 4 KiB on disk · Oldest: just now");
    set_language(Language::Ukrainian);
    EXPECT_EQ(statistics_line({12, 3 * 1048576, now - 2 * 86'400'000LL}, now),
              "Записів: 12 · 3.0 МіБ на диску · Найстаріший — 2 дн. тому");
    set_language(Language::English);
}

}  // namespace
}  // namespace quill::settings
