#pragma once

#include <limits>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/clip_content.h"
#include "platform/clipboard_reader.h"

namespace quill::capture {

// Caps on what a web-link list and a link's page title may bring.
inline constexpr std::size_t kWebLinkListMaxBytes = 65'536;
inline constexpr std::size_t kLinkTitleMaxBytes = 8'192;

// Reads the items of one copy, whose types `item_types` lists item by item, in the order of
// the type vocabulary and within the per-clip budget (0 MiB: none) and at most `most_bytes`
// in all (what the history can store). Nothing when the copy must be skipped: an item over
// the budget, or nothing readable at all.
std::optional<ClipContent> read_copy(platform::ClipboardReader& clipboard_reader,
                                     std::vector<std::vector<std::string>> item_types, std::uint64_t item_limit_mib,
                                     std::size_t most_bytes = std::numeric_limits<std::size_t>::max());

}  // namespace quill::capture
