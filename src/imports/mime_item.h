#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clip_content.h"
#include "imports/import_source.h"

// An item of a Linux clipboard manager, held as MIME types and their data, turned into the
// content of a clip: the same rules for every such manager.
namespace quill::imports {

// SQLite's longest value as Debian builds it: nothing longer can be stored, so nothing
// longer is read.
inline constexpr std::uint64_t kLongestValue = 1'000'000'000;

struct MimeFormat {
    std::string mime;
    Bytes data;
};

struct MimeItem {
    std::int64_t key = 0;
    std::int64_t time = 0;
    std::string title;
    std::optional<std::int64_t> space;
    std::vector<MimeFormat> formats;
    // A picture that lies in a file of the manager's, with its MIME type.
    std::unique_ptr<PictureData> picture_file;
    std::string picture_mime;
};

// The most any one representation of an item may hold when read: what the per-clip limit
// allows, and never more than the history can store.
std::uint64_t text_budget(const ConversionRules& rules);

// A password manager's marker (x-kde-passwordManagerHint "secret") or the concealed type
// makes it a Privacy rejection; nothing usable makes it Damaged. Text over the budget is left
// out; pictures come over whole (the limit check weighs them); a URI list of files becomes
// one file item per file.
Conversion convert_mime_item(MimeItem item, const ConversionRules& rules, const std::atomic<bool>* stop);

// The kind of an image MIME type, or nothing when it is not one the history keeps.
std::optional<std::string_view> image_type_of_mime(std::string_view mime);

// "&clipboard" → "clipboard": Qt's mnemonic marks, "&&" being a literal "&".
std::string without_mnemonics(std::string_view name);

// Times for a history that keeps none: item `index` (0 the newest) of a walk at `now`.
inline std::int64_t made_up_time(std::int64_t now, std::uint64_t index) {
    return now - static_cast<std::int64_t>(index);
}

}  // namespace quill::imports
