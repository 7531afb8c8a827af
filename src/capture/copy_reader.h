#pragma once

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/clip_content.h"
#include "platform/clipboard_reader.h"

namespace quill::capture {

// Caps on what a web-link list and a link's page title may bring.
inline constexpr std::size_t kWebLinkListMaxBytes = 65'536;
inline constexpr std::size_t kLinkTitleMaxBytes = 8'192;

// Why a copy gave no content. Only a copy over the budget is refused for good: the others
// may still answer while their owner holds the clipboard.
enum class CopyUnread {
    OverBudget,   // a file reference, or all there was to keep, over the budget
    ReadFailed,   // the owner refused a read, took too long or went away
    GaveNothing,  // the reads came back empty, or nothing is of a type the history keeps
};

// Reads the items of one copy, whose types `item_types` lists item by item, in the order of
// the type vocabulary and within the per-clip budget (0 MiB: none) and at most `most_bytes`
// in all (what the history can store). Why not, when the copy must be skipped: an item over
// the budget, or nothing readable at all (over the budget wins over a failed read, which wins
// over an empty one).
std::expected<ClipContent, CopyUnread> read_copy(platform::ClipboardReader& clipboard_reader,
                                                 std::vector<std::vector<std::string>> item_types,
                                                 std::uint64_t item_limit_mib,
                                                 std::size_t most_bytes = std::numeric_limits<std::size_t>::max());

}  // namespace quill::capture
