/*
 * Works out what a clip's card shows: its kind, texts, content type and colours. A kind is first
 * reduced to a KindLook and then to a label, which the header, tooltip and accessible name share.
 * File clips keep their paths in the preview, one per line, and the header and body both split
 * them with file_paths. The functions keep no state, and the current time is passed in.
 */
#include "picker/card_text.h"

#include <algorithm>
#include <cmath>

#include "capture/clip_builder.h"
#include "core/unicode.h"
#include "picker/card_strip.h"
#include "picker/panel_texts.h"

namespace quill::picker {

// A non-empty preview_kind overrides the clip's own kind, so a file clip with an image preview
// kind looks like an image. An unrecognised value falls back to Text.
KindLook kind_look(std::string_view kind, std::string_view preview_kind) {
    std::string_view chosen = preview_kind.empty() ? kind : preview_kind;
    if (chosen == capture::kUrlKind) return KindLook::Link;
    if (chosen == capture::kFileKind) return KindLook::File;
    if (chosen == capture::kRichKind) return KindLook::Rich;
    if (chosen == capture::kColorKind) return KindLook::Color;
    if (chosen == capture::kImageKind) return KindLook::Image;
    if (chosen == "video") return KindLook::Video;
    return KindLook::Text;
}

KindLook kind_look(const store::ClipRecord& clip) { return kind_look(clip.kind, clip.preview_kind); }

// There is no default case, so a compiler that checks enum switches can report a look without a
// label.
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

// The views point into clip_text, so its storage must outlive them. Empty lines are dropped:
// "/a\n\n/b\n" gives two paths.
std::vector<std::string_view> file_paths(std::string_view clip_text) {
    std::vector<std::string_view> paths;
    while (!clip_text.empty()) {
        std::size_t end = clip_text.find('\n');
        std::string_view line = clip_text.substr(0, end);
        if (!line.empty()) paths.push_back(line);
        // Must come before remove_prefix: npos + 1 wraps to 0, which would remove nothing and loop
        // forever.
        if (end == std::string_view::npos) break;
        clip_text.remove_prefix(end + 1);
    }
    return paths;
}

// Trailing slashes are ignored, so "/home/docs/" gives "docs", while "/" is returned as it is. A
// non-empty path never gives an empty name.
std::string_view last_path_component(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || path.size() == 1) return path;
    return path.substr(slash + 1);
}

// The clip's own title wins. A file clip without any path falls through to the kind label.
std::string card_header(const store::ClipRecord& clip) {
    if (!clip.title.empty()) return clip.title;
    if (clip.kind == capture::kFileKind) {
        auto paths = file_paths(clip.preview);
        if (paths.size() > 1) return std::string(texts::kFileCollection.get());
        if (paths.size() == 1) return std::string(last_path_component(paths.front()));
    }
    return std::string(kind_label(kind_look(clip)).get());
}

// The order sets the priority: a web host outranks a thumbnail, and the placeholder is reached
// only by an image that has none. A colour clip whose preview does not parse goes on through the
// later checks.
CardContent card_content(const store::ClipRecord& clip, bool has_thumbnail) {
    if (clip.kind == capture::kColorKind && capture::parse_hex_color(clip.preview)) return CardContent::ColorSwatch;
    if (!clip.web_host.empty()) return CardContent::WebLink;
    if (has_thumbnail) return CardContent::Thumbnail;
    if (clip.kind == capture::kImageKind) return CardContent::ImagePlaceholder;
    return CardContent::Text;
}

std::string card_body_text(const store::ClipRecord& clip) {
    if (clip.kind != capture::kFileKind) return clip.preview;
    std::string out;
    for (std::string_view path : file_paths(clip.preview)) {
        if (!out.empty()) out += '\n';
        out += last_path_component(path);
    }
    return out;
}

std::string color_card_text(const store::ClipRecord& clip) { return std::string(unicode::trim(clip.preview)); }

// Integer alpha blending; adding 127 before the division rounds to the nearest value. Channel 201
// at alpha 100 over 0 is 20100 / 255, about 78.8, and gives 79. Alpha 0 returns the background
// exactly, and 255 the colour.
Rgb composite(capture::Rgba color, Rgb background) {
    auto mix = [&](int channel, int under) {
        return static_cast<std::uint8_t>((channel * color.alpha + under * (255 - color.alpha) + 127) / 255);
    };
    return {mix(color.red, background.red), mix(color.green, background.green), mix(color.blue, background.blue)};
}

// The WCAG relative luminance: sRGB channels are made linear before weighting, giving 0 for black
// and 1 for white.
double relative_luminance(Rgb color) {
    auto linear = [](std::uint8_t channel) {
        double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.red) + 0.7152 * linear(color.green) + 0.0722 * linear(color.blue);
}

// Near 0.179 black and white text have equal WCAG contrast, as (L + 0.05)² = 1.05 × 0.05. Mid grey
// 128 has about 0.216 and so gets dark text.
bool wants_dark_text(Rgb fill) { return relative_luminance(fill) > 0.179; }

// A copy time in the future counts as age 0. Units are cut off, not rounded: 119,999 ms is still 1
// minute.
std::string relative_age(std::int64_t now_ms, std::int64_t copy_time_ms) {
    std::int64_t d = now_ms > copy_time_ms ? now_ms - copy_time_ms : 0;
    if (d < 60'000) return std::string(texts::kJustNow.get());
    if (d < 3'600'000) return fill(texts::kMinutes, {std::to_string(d / 60'000)}).get();
    if (d < 86'400'000) return fill(texts::kHours, {std::to_string(d / 3'600'000)}).get();
    return fill(texts::kDays, {std::to_string(d / 86'400'000)}).get();
}

std::string footer_text(const store::ClipRecord& clip, std::int64_t now_ms) {
    std::string age = relative_age(now_ms, clip.time);
    // A copy whose application is unknown would otherwise start with a lone dot.
    if (clip.source.empty()) return age;
    return clip.source + "  ·  " + age;
}

// The index counts from 0 and the label from 1.
std::optional<std::string> quick_pick_label(std::size_t index) {
    if (index >= kQuickPickCards) return std::nullopt;
    return fill(texts::kQuickPick, {std::to_string(index + 1)}).get();
}

// The size is in units of 1024 bytes, and negative sizes count as 0. For 1536 bytes, (15360 + 512)
// / 1024 gives 15 tenths, shown as "1.5".
std::string card_tooltip(const store::ClipRecord& clip) {
    // Rounded to tenths by hand: printf would follow the process locale's decimal mark.
    std::int64_t tenths = (std::max<std::int64_t>(clip.bytes, 0) * 10 + 512) / 1024;
    std::string size = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    return fill(texts::kCardTooltip, {kind_label(kind_look(clip)).get(), size}).get();
}

std::string card_accessible_name(const store::ClipRecord& clip) {
    std::string out(kind_label(kind_look(clip)).get());
    out += ", ";
    out += clip.web_host;
    out += ' ';
    out += clip.title.empty() ? clip.preview : clip.title;
    return out;
}

}  // namespace quill::picker
