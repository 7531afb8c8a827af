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

// The plain histories of ClipIt, Parcellite and Xfce Clipman: texts (and Clipman's saved
// images), newest first, with no times, sources or spaces.
namespace quill::imports {

// ClipIt 1.4 (~/.local/share/clipit/history): 68 bytes of 0xFF, then fields of a 32-bit
// little-endian size, a 32-bit type (1 text, 2 the static flag) and the data; size 0 ends.
// Nothing when the file is not one; a file cut short keeps what came before with `truncated`.
struct TextHistory {
    std::vector<std::string> texts;
    // Items that are there but hold no usable text (not UTF-8, empty, cut short).
    std::uint64_t damaged = 0;
};
std::optional<TextHistory> parse_clipit_history(std::span<const std::uint8_t> file);

// Parcellite 1.x (~/.local/share/parcellite/history): "1.0ParcelliteHistoryFile" in 32 bytes,
// then records of a 32-bit little-endian total size, the text's size, the type and flags, 16
// reserved bytes and the text at the end of the record; size 0 ends. Also the older layout
// without the header (ClipIt's before 1.4): a 32-bit size and the text, size 0 ending it.
std::optional<TextHistory> parse_parcellite_history(std::span<const std::uint8_t> file);

// Clipman's textsrc: a key file whose [texts] texts is a ';' list, oldest first.
std::optional<TextHistory> parse_clipman_texts(std::string_view file);

Result<std::unique_ptr<ImportSource>> open_clipit(const std::filesystem::path& folder,
                                                  const std::filesystem::path& scratch, std::int64_t now,
                                                  const std::atomic<bool>* stop);
Result<std::unique_ptr<ImportSource>> open_parcellite(const std::filesystem::path& folder,
                                                      const std::filesystem::path& scratch, std::int64_t now,
                                                      const std::atomic<bool>* stop);
// ~/.cache/xfce4/clipman: textsrc and image0.png, image1.png, …
Result<std::unique_ptr<ImportSource>> open_clipman(const std::filesystem::path& folder,
                                                   const std::filesystem::path& scratch, std::int64_t now,
                                                   const std::atomic<bool>* stop);

}  // namespace quill::imports
