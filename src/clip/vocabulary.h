#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/clip_content.h"

// The type names the whole application understands. They are the uniform type identifiers of
// the Pasty histories we import (public.utf8-plain-text, org.nspasteboard.*), and the stored
// history keeps them as it found them, so they stay: the X11 side maps them to and from MIME
// targets (platform/x11/target_types), and nothing else needs to know.
namespace quill::clip {

inline constexpr std::string_view kPlainTextType = "public.utf8-plain-text";
inline constexpr std::string_view kUrlType = "public.url";
inline constexpr std::string_view kRtfType = "public.rtf";
inline constexpr std::string_view kHtmlType = "public.html";
inline constexpr std::string_view kFileUrlType = "public.file-url";
// A link's page title, UTF-8 text.
inline constexpr std::string_view kUrlNameType = "public.url-name";
// The identifier of the application that made the copy, UTF-8 text.
inline constexpr std::string_view kSourceType = "org.nspasteboard.source";

struct ImageType {
    std::string_view type;
    // Used when the image is written to a file.
    std::string_view extension;
};

// The type is among the types (of a copy, or of one of its items).
bool has_type(std::span<const std::string> types, std::string_view type);

// In order of preference.
std::span<const ImageType> image_types();
bool is_image_type(std::string_view type);
// The first image representation of a copy, item by item.
const Representation* first_image(const ClipContent& content);
std::optional<std::string_view> image_extension(std::string_view type);

// In order of preference: plain text, link, then the two rich types.
std::span<const std::string_view> text_types();
std::span<const std::string_view> rich_types();
bool is_rich_type(std::string_view type);

// Property lists of one link and its page title, in order of preference.
std::span<const std::string_view> web_link_list_types();

// Any type above: image, text, web-link list or fixed-role type.
bool is_vocabulary_type(std::string_view type);

// The current type for an old type name (such as "Apple PNG pasteboard type"), or nothing
// when the name is not an old one.
std::optional<std::string_view> legacy_type(std::string_view name);

}  // namespace quill::clip
