#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clip/color.h"
#include "core/text.h"
#include "store/records.h"

// What a card says and how it looks, from the clip's record alone.
namespace quill::panel {

// The kind look: icon and colour of the card's kind, chosen by the preview kind when a
// file clip has one ("image", "video"), otherwise by the clip's kind.
enum class KindLook { Link, File, Rich, Color, Image, Video, Text };
KindLook kind_look(std::string_view kind, std::string_view preview_kind);
KindLook kind_look(const store::ClipRecord& record);
TextPair kind_label(KindLook look);

// Paths of a file clip, one per line of its text.
std::vector<std::string_view> file_paths(std::string_view clip_text);
// The last component of a path, ignoring a trailing slash ("/a/b/" gives "b").
std::string_view last_path_component(std::string_view path);

std::string card_header(const store::ClipRecord& record);

enum class CardContent { ColorSwatch, WebLink, Thumbnail, ImagePlaceholder, Text };
CardContent card_content(const store::ClipRecord& record, bool has_thumbnail);
// The wrapped text of a text card: a file clip's file names, one per line, or the clip text.
std::string card_body_text(const store::ClipRecord& record);
// The trimmed colour text of a colour card.
std::string color_card_text(const store::ClipRecord& record);

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    bool operator==(const Rgb&) const = default;
};
// A colour with alpha painted over an opaque background.
Rgb composite(clip::Rgba color, Rgb background);
double relative_luminance(Rgb color);
// Black text reads better than white on this fill.
bool wants_dark_text(Rgb fill);

// "just now", "5 min", "3 hr", "2 d"; a copy time in the future counts as now.
std::string relative_age(std::int64_t now_ms, std::int64_t copy_time_ms);
std::string footer_text(const store::ClipRecord& record, std::int64_t now_ms);
// Cards 0 to 8 only.
std::optional<std::string> quick_pick_label(std::size_t index);
std::string card_tooltip(const store::ClipRecord& record);
// What a screen reader says for the card.
std::string card_accessible_name(const store::ClipRecord& record);

}  // namespace quill::panel
