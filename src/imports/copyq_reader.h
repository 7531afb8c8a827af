#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.h"
#include "imports/import_source.h"
#include "imports/mime_item.h"

// CopyQ's tabs: each copyq_tab_<name in base64>.dat a QDataStream of items, each item a map of
// MIME types to data (compressed with qCompress where CopyQ chose to). The clipboard tab is
// the history; every other tab becomes a space holding its items pinned. CopyQ keeps no times.
namespace quill::imports {

inline constexpr const char* kCopyqClipboardTab = "&clipboard";

// One item's formats as the tab file holds them: nothing when they do not parse. All its data
// together comes to at most `limit` bytes, and a format other than a picture to at most
// `text_limit`; compressed data inflates no further, and a format that would pass them is left
// out.
std::optional<std::vector<MimeFormat>> parse_copyq_item(std::span<const std::uint8_t> item, std::uint64_t limit,
                                                        std::uint64_t text_limit);

// Where each item of a tab file lies; nothing when the file does not start as a tab file.
// A file cut short ends its list early, with `truncated` set.
struct CopyqTabLayout {
    std::vector<std::span<const std::uint8_t>> items;
    bool truncated = false;
};
std::optional<CopyqTabLayout> copyq_tab_layout(std::span<const std::uint8_t> file);

// The tab name a file name holds ("copyq_tab_JmNsaXBib2FyZA==.dat" → "&clipboard").
std::optional<std::string> copyq_tab_name(std::string_view file_name);

// How many items the tab files in CopyQ's folder say they hold, read from each file's first
// four bytes without copying it (a count past what the file could hold is cut to that);
// nothing when the folder has no tab file.
Result<std::optional<std::uint64_t>> count_copyq_items(const std::filesystem::path& folder);

// Opens CopyQ's configuration folder (~/.config/copyq): the tab files are copied into a
// private folder under `scratch`.
Result<std::unique_ptr<ImportSource>> open_copyq(const std::filesystem::path& folder,
                                                 const std::filesystem::path& scratch, std::int64_t now,
                                                 const std::atomic<bool>* stop);

}  // namespace quill::imports
