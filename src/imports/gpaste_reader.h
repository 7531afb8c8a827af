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

// GPaste's histories: history.xml (the default one) and other named histories beside it, each
// an XML list of items, newest first: text, URIs (files), images (files in images/ beside
// them) and passwords. A named history other than the default becomes a space.
namespace quill::imports {

enum class GpasteKind { Text, Uris, Image, Password, Other };

struct GpasteEntry {
    GpasteKind kind = GpasteKind::Other;
    std::string value;
    // Extra targets GPaste kept with the item, by MIME type.
    std::vector<std::pair<std::string, std::string>> specials;
    // The value ran past what the history can store, or was not UTF-8.
    bool damaged = false;
};

// The entries of one history file; nothing when it is not a GPaste history.
std::optional<std::vector<GpasteEntry>> parse_gpaste_history(std::span<const std::uint8_t> file);

// GPaste writes '&' and '>' inside its CDATA sections as "&amp;" and "&gt;".
std::string gpaste_decode(std::string_view value);

Result<std::unique_ptr<ImportSource>> open_gpaste(const std::filesystem::path& folder,
                                                  const std::filesystem::path& scratch, std::int64_t now,
                                                  const std::atomic<bool>* stop);

}  // namespace quill::imports
