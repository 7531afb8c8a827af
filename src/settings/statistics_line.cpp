#include "settings/statistics_line.h"

#include <algorithm>
#include <cstdio>

#include "settings/settings_texts.h"

namespace quill::settings {
namespace {

constexpr double kKibBytes = 1024.0;
constexpr double kMibBytes = kKibBytes * 1024.0;
constexpr double kGibBytes = kMibBytes * 1024.0;
constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kDayMs = 86'400'000;

std::string decimals(double value, int places) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", places, value);
    return buffer;
}

}  // namespace

std::string size_text(std::int64_t bytes) {
    double value = static_cast<double>(std::max<std::int64_t>(bytes, 0));
    if (value < kMibBytes) return fill(texts::kKib.get(), {decimals(value / kKibBytes, 0)});
    if (value < kGibBytes) return fill(texts::kMib.get(), {decimals(value / kMibBytes, 1)});
    return fill(texts::kGib.get(), {decimals(value / kGibBytes, 1)});
}

std::string age_text(std::int64_t now_ms, std::int64_t then_ms) {
    std::int64_t d = 0;
    if (__builtin_sub_overflow(now_ms, then_ms, &d) || d < 0) d = 0;
    if (d < kMinuteMs) return std::string(texts::kJustNow.get());
    if (d < kHourMs) return fill(texts::kMinutes.get(), {std::to_string(d / kMinuteMs)});
    if (d < kDayMs) return fill(texts::kHours.get(), {std::to_string(d / kHourMs)});
    return fill(texts::kDays.get(), {std::to_string(d / kDayMs)});
}

std::string statistics_line(const store::HistoryStatistics& statistics, std::int64_t now_ms) {
    std::string line =
        fill(texts::kStatistics.get(), {std::to_string(statistics.clips), size_text(statistics.file_bytes)});
    if (statistics.oldest_time) {
        std::string age = age_text(now_ms, *statistics.oldest_time);
        line += texts::kOldest.get();
        line += age;
        // "Oldest: just now ago" would read wrongly.
        if (age != texts::kJustNow.get()) line += texts::kAgo.get();
    }
    return line;
}

}  // namespace quill::settings
