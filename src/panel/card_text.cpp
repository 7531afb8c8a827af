/*
 * Turns a clip's record into what its card shows: header, body, footer, tooltip and spoken name.
 * The results depend on the arguments and the text tables, with no state kept between calls.
 * kind_look picks a look and kind_label names it for the header, tooltip and accessible name. For
 * file clips the record's preview is read as a list of paths, split by file_paths and shortened by
 * last_path_component. card_content chooses which form the card takes, and the colour functions
 * work out a fill and whether its text should be dark.
 */
#include "panel/card_text.h"

#include <algorithm>
#include <cmath>

#include "clip/clip_builder.h"
#include "core/unicode.h"
#include "panel/card_frames.h"
#include "panel/panel_texts.h"

namespace quill::panel {

KindLook kind_look(std::string_view kind, std::string_view preview_kind) {
    std::string_view chosen = preview_kind.empty() ? kind : preview_kind;
    if (chosen == clip::kUrlKind) return KindLook::Link;
    if (chosen == clip::kFileKind) return KindLook::File;
    if (chosen == clip::kRichKind) return KindLook::Rich;
    if (chosen == clip::kColorKind) return KindLook::Color;
    if (chosen == clip::kImageKind) return KindLook::Image;
    if (chosen == "video") return KindLook::Video;
    // An empty or unknown kind ends here too, so a new kind looks like text until it gets a line
    // above.
    return KindLook::Text;
}

KindLook kind_look(const store::ClipRecord& record) { return kind_look(record.kind, record.preview_kind); }

TextPair kind_label(KindLook look) {
    switch (look) {
        case KindLook::Link: return texts::kKindLinks;
        case KindLook::File: return texts::kKindFiles;
        case KindLook::Rich: return texts::kKindRich;
        case KindLook::Color: return texts::kKindColor;
        case KindLook::Image: return texts::kKindImages;
        case KindLook::Video: return texts::kKindVideo;
        case KindLook::Text: break;
    }
    return texts::kKindText;
}

// The views point into clip_text, which must outlive the result. Empty lines are dropped:
// "/a\n\n/b" gives two paths.
std::vector<std::string_view> file_paths(std::string_view clip_text) {
    std::vector<std::string_view> paths;
    while (!clip_text.empty()) {
        std::size_t end = clip_text.find('\n');
        std::string_view line = clip_text.substr(0, end);
        if (!line.empty()) paths.push_back(line);
        // Ends the loop after the last line: npos + 1 wraps to 0, and removing nothing would read
        // the same line for ever.
        if (end == std::string_view::npos) break;
        clip_text.remove_prefix(end + 1);
    }
    return paths;
}

std::string_view last_path_component(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    std::size_t slash = path.rfind('/');
    // A lone "/" is returned whole; cutting after its slash would leave an empty name.
    if (slash == std::string_view::npos || path.size() == 1) return path;
    return path.substr(slash + 1);
}

std::string card_header(const store::ClipRecord& record) {
    if (!record.title.empty()) return record.title;
    if (record.kind == clip::kFileKind) {
        auto paths = file_paths(record.preview);
        if (paths.size() > 1) return std::string(texts::kFileCollection.get());
        if (paths.size() == 1) return std::string(last_path_component(paths.front()));
    }
    return std::string(kind_label(kind_look(record)).get());
}

CardContent card_content(const store::ClipRecord& record, bool has_thumbnail) {
    // The order of these tests is the priority. A colour clip whose text does not parse falls
    // through to the later cases, and a web host wins over a thumbnail.
    if (record.kind == clip::kColorKind && clip::parse_hex_color(record.preview)) return CardContent::ColorSwatch;
    if (!record.web_host.empty()) return CardContent::WebLink;
    if (has_thumbnail) return CardContent::Thumbnail;
    if (record.kind == clip::kImageKind) return CardContent::ImagePlaceholder;
    return CardContent::Text;
}

std::string card_body_text(const store::ClipRecord& record) {
    if (record.kind != clip::kFileKind) return record.preview;
    std::string out;
    for (std::string_view path : file_paths(record.preview)) {
        if (!out.empty()) out += '\n';
        out += last_path_component(path);
    }
    return out;
}

std::string color_card_text(const store::ClipRecord& record) { return std::string(unicode::trim(record.preview)); }

Rgb composite(clip::Rgba color, Rgb background) {
    auto mix = [&](int channel, int under) {
        // Adding 127 rounds to the nearest value: channel 50 at alpha 100 over 0 is 5000 / 255 =
        // 19.6, which gives 20 where plain division gives 19.
        return static_cast<std::uint8_t>((channel * color.alpha + under * (255 - color.alpha) + 127) / 255);
    };
    return {mix(color.red, background.red), mix(color.green, background.green), mix(color.blue, background.blue)};
}

double relative_luminance(Rgb color) {
    auto linear = [](std::uint8_t channel) {
        double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.red) + 0.7152 * linear(color.green) + 0.0722 * linear(color.blue);
}

// Near a luminance of 0.179, black and white text have the same WCAG contrast with the fill; above
// it black has more.
bool wants_dark_text(Rgb fill) { return relative_luminance(fill) > 0.179; }

std::string relative_age(std::int64_t now_ms, std::int64_t copy_time_ms) {
    std::int64_t d = now_ms > copy_time_ms ? now_ms - copy_time_ms : 0;
    if (d < 60'000) return std::string(texts::kJustNow.get());
    // Division cuts the remainder off, so 119'999 ms is still 1 minute.
    if (d < 3'600'000) return fill(texts::kMinutes, {std::to_string(d / 60'000)}).get();
    if (d < 86'400'000) return fill(texts::kHours, {std::to_string(d / 3'600'000)}).get();
    return fill(texts::kDays, {std::to_string(d / 86'400'000)}).get();
}

std::string footer_text(const store::ClipRecord& record, std::int64_t now_ms) {
    std::string age = relative_age(now_ms, record.time);
    // A copy whose application is unknown would otherwise start with a lone dot.
    if (record.source.empty()) return age;
    return record.source + "  ·  " + age;
}

std::optional<std::string> quick_pick_label(std::size_t index) {
    if (index >= kQuickPickCards) return std::nullopt;
    return fill(texts::kQuickPick, {std::to_string(index + 1)}).get();
}

std::string card_tooltip(const store::ClipRecord& record) {
    // Rounded to tenths by hand: printf would follow the process locale's decimal mark.
    std::int64_t tenths = (std::max<std::int64_t>(record.bytes, 0) * 10 + 512) / 1024;
    std::string size = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    return fill(texts::kCardTooltip, {kind_label(kind_look(record)).get(), size}).get();
}

std::string card_accessible_name(const store::ClipRecord& record) {
    std::string out(kind_label(kind_look(record)).get());
    out += ", ";
    out += record.web_host;
    out += ' ';
    out += record.title.empty() ? record.preview : record.title;
    return out;
}

}  // namespace quill::panel
