#pragma once

#include <cstdint>
#include <string>

#include "store/limits.h"

namespace quill::settings {

// 1024-based: "1 KiB", "1.0 MiB", "1.5 GiB".
std::string size_text(std::int64_t bytes);

// "just now", "5 min", "3 hr", "2 d".
std::string age_text(std::int64_t now_ms, std::int64_t then_ms);

// "Clips: 12 · 1.2 MiB on disk · Oldest: 3 d ago".
std::string statistics_line(const store::HistoryStatistics& statistics, std::int64_t now_ms);

}  // namespace quill::settings
