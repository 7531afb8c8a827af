/*
 * Tells which type names the application knows and what role each one has, by searching small
 * constant tables from front to back. The lists handed to callers and the yes-or-no tests read the
 * same tables, so one added entry changes both. Names compare byte for byte, case included. The
 * spans and views over these tables stay valid for the whole run.
 */
#include "clip/vocabulary.h"

#include <algorithm>
#include <array>

namespace quill::clip {
namespace {

// Two types share the extension webp, so an extension does not lead back to a single type.
constexpr std::array<ImageType, 10> kImageTypes{{
    {"public.png", "png"},
    {"public.jpeg", "jpg"},
    {"com.compuserve.gif", "gif"},
    {"org.webmproject.webp", "webp"},
    {"public.webp", "webp"},
    {"public.heic", "heic"},
    {"public.heif", "heif"},
    {"public.avif", "avif"},
    {"com.microsoft.bmp", "bmp"},
    {"public.tiff", "tiff"},
}};

constexpr std::array<std::string_view, 4> kTextTypes{kPlainTextType, kUrlType, kRtfType, kHtmlType};
constexpr std::array<std::string_view, 2> kRichTypes{kRtfType, kHtmlType};

constexpr std::array<std::string_view, 3> kWebLinkListTypes{
    "WebURLsWithTitlesPboardType",
    "dyn.ah62d4rv4gu8zs3pcnzme2641rf4guzdmsv0gn64uqm10c6xenv61a3k",
    "dyn.agu8zs3pcnzme2641rf4guzdmsv0gn64uqm10c6xenv61a3k",
};

// Listed only so that is_vocabulary_type knows them; they are not offered as text.
constexpr std::array<std::string_view, 3> kFixedRoleTypes{kFileUrlType, kUrlNameType, kSourceType};

struct LegacyName {
    std::string_view name;
    std::string_view type;
};

// No old name is itself a vocabulary type, so is_vocabulary_type is false for it until legacy_type
// has mapped it. Each type on the right is one.
constexpr std::array<LegacyName, 7> kLegacyNames{{
    {"public.plain-text", kPlainTextType},
    {"NSStringPboardType", kPlainTextType},
    {"Apple URL pasteboard type", kUrlType},
    {"Apple PNG pasteboard type", "public.png"},
    {"Apple HTML pasteboard type", kHtmlType},
    {"NeXT TIFF v4.0 pasteboard type", "public.tiff"},
    {"NeXT Rich Text Format v1.0 pasteboard type", kRtfType},
}};

template <class List>
bool contains(const List& list, std::string_view type) {
    return std::ranges::find(list, type) != list.end();
}

}  // namespace

std::span<const ImageType> image_types() { return kImageTypes; }

bool is_image_type(std::string_view type) { return image_extension(type).has_value(); }

std::optional<std::string_view> image_extension(std::string_view type) {
    for (const auto& image : kImageTypes)
        if (image.type == type) return image.extension;
    return std::nullopt;
}

std::span<const std::string_view> text_types() { return kTextTypes; }
std::span<const std::string_view> rich_types() { return kRichTypes; }
bool is_rich_type(std::string_view type) { return contains(kRichTypes, type); }
std::span<const std::string_view> web_link_list_types() { return kWebLinkListTypes; }

bool is_vocabulary_type(std::string_view type) {
    return is_image_type(type) || contains(kTextTypes, type) || contains(kWebLinkListTypes, type) ||
           contains(kFixedRoleTypes, type);
}

std::optional<std::string_view> legacy_type(std::string_view name) {
    for (const auto& legacy : kLegacyNames)
        if (legacy.name == name) return legacy.type;
    return std::nullopt;
}

bool has_type(std::span<const std::string> types, std::string_view type) {
    return std::ranges::find(types, type) != types.end();
}

// Position in the copy decides, not the order of kImageTypes: an item with TIFF before PNG gives
// the TIFF. The pointer leads into `content` and is good only while that lives unchanged.
const Representation* first_image(const ClipContent& content) {
    for (const ClipItem& item : content)
        for (const Representation& representation : item.representations)
            if (is_image_type(representation.type)) return &representation;
    return nullptr;
}

}  // namespace quill::clip
