/*
 * Turns a clipboard item given as MIME formats into a clip's content, or into the reason it is
 * rejected. convert_mime_item checks every format for privacy markers first, then looks for a list
 * of files, and only without one gathers text, HTML, RTF, a link and one picture into a single
 * clip item. Text is moved into the content, while pictures stay outside it and are streamed. The
 * small functions above it decide what each format is and whether its data is usable.
 */
#include "imports/mime_item.h"

#include <algorithm>

#include "clip/privacy.h"
#include "clip/vocabulary.h"
#include "clip/web_link.h"
#include "core/ascii.h"
#include "core/unicode.h"
#include "store/size_limit.h"

namespace quill::imports {
namespace {

constexpr std::size_t kMaxFiles = 4096;

struct ImageMime {
    std::string_view mime;
    std::string_view type;
};
// Several names may lead to one type, as image/jpg and image/jpeg do.
constexpr ImageMime kImageMimes[] = {
    {"image/png", "public.png"},          {"image/jpeg", "public.jpeg"},          {"image/jpg", "public.jpeg"},
    {"image/gif", "com.compuserve.gif"},  {"image/webp", "org.webmproject.webp"}, {"image/bmp", "com.microsoft.bmp"},
    {"image/x-bmp", "com.microsoft.bmp"}, {"image/tiff", "public.tiff"},          {"image/avif", "public.avif"},
    {"image/heic", "public.heic"},
};

// The MIME type without its parameters, in lower case.
std::string bare(std::string_view mime) {
    // "Text/HTML; charset=utf-8" becomes "text/html".
    if (auto semicolon = mime.find(';'); semicolon != std::string_view::npos) mime = mime.substr(0, semicolon);
    return ascii::lower(unicode::trim(mime));
}

// `mime` is the bare type and `full` the type with its parameters, where the charset is found:
// "text/plain;charset=iso-8859-1" is refused.
bool is_plain_text(std::string_view mime, std::string_view full) {
    if (mime == "text/plain") {
        // Only UTF-8 (or no charset, which these managers write UTF-8).
        std::string lowered = ascii::lower(full);
        return lowered.find("charset") == std::string::npos || lowered.find("utf-8") != std::string::npos ||
               lowered.find("utf8") != std::string::npos;
    }
    return mime == "utf8_string" || mime == "text/plain;charset=utf-8";
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The value may come with a closing NUL or line break, so "Secret\n" conceals as "secret" does.
// Any other value of the hint does not.
bool conceals(const MimeFormat& format) {
    if (bare(format.mime) != "x-kde-passwordmanagerhint") return false;
    std::string_view value = as_text(format.data);
    while (!value.empty() && (value.back() == '\0' || is_space(value.back()))) value.remove_suffix(1);
    while (!value.empty() && is_space(value.front())) value.remove_prefix(1);
    return ascii::equal_nocase(value, "secret");
}

std::vector<std::string> uri_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) line.remove_suffix(1);
        line = unicode::trim(line);
        // In a URI list, lines starting with # are comments.
        if (line.empty() || line.front() == '#') continue;
        lines.emplace_back(line);
        // Checked after adding, so up to kMaxFiles + 1 lines are returned and the rest of the text
        // is not read.
        if (lines.size() > kMaxFiles) break;
    }
    return lines;
}

bool is_file_url(std::string_view url) {
    if (!unicode::valid_utf8(url) || !ascii::starts_with_nocase(url, "file:/")) return false;
    auto path = clip::file_url_to_path(url);
    return path && path->starts_with('/') && path->find('\0') == std::string::npos;
}

}  // namespace

// The smaller of the longest value and the user's item limit; without an item limit, the longest
// value alone.
std::uint64_t text_budget(const ConversionRules& rules) {
    std::uint64_t budget = kLongestValue;
    if (auto limit = store::item_limit_bytes(rules.item_limit_mib)) budget = std::min(budget, *limit);
    return budget;
}

std::optional<std::string_view> image_type_of_mime(std::string_view mime) {
    std::string lowered = bare(mime);
    for (const ImageMime& image : kImageMimes)
        if (image.mime == lowered) return image.type;
    return std::nullopt;
}

// "&Copy && Paste" becomes "Copy & Paste"; a lone & at the end is dropped.
std::string without_mnemonics(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '&') {
            if (i + 1 < name.size() && name[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += name[i];
    }
    return out;
}

Conversion convert_mime_item(MimeItem mime_item, const ConversionRules& rules, const std::atomic<bool>* stop) {
    // Checked over all formats before any data is taken, as the marker may come after the text it
    // protects.
    for (const MimeFormat& format : mime_item.formats)
        if (conceals(format) || clip::is_marker_type(format.mime)) return Rejection::Privacy;

    std::uint64_t budget = text_budget(rules);
    ConvertedItem out;
    out.key = mime_item.key;
    out.time = mime_item.time;
    out.space = mime_item.space;
    // A title that is not valid UTF-8 is left empty and does not reject the item.
    if (unicode::valid_utf8(mime_item.title))
        out.title = std::string(unicode::prefix_chars(unicode::trim(mime_item.title), 128));

    // Files: one item per file, and nothing else of the item.
    for (const MimeFormat& format : mime_item.formats) {
        std::string mime = bare(format.mime);
        if (mime != "text/uri-list" && mime != "x-special/gnome-copied-files") continue;
        std::vector<std::string> lines = uri_lines(as_text(format.data));
        // The first line of this format is the action, copy or cut, not a file.
        if (mime == "x-special/gnome-copied-files" && !lines.empty()) lines.erase(lines.begin());
        // One line that is not a file URL disqualifies the whole list. The search goes on with the
        // next format, and a text/uri-list may still give a web link below.
        if (lines.empty() || !std::all_of(lines.begin(), lines.end(), is_file_url)) continue;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Drops a file named earlier in the list, keeping the first: a, b, a gives a, b.
            if (std::find(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(i), lines[i]) !=
                lines.begin() + static_cast<std::ptrdiff_t>(i))
                continue;
            out.content.content.push_back(ClipItem{{{std::string(clip::kFileUrlType), to_bytes(lines[i])}}});
        }
        return out;
    }

    ClipItem item;
    // The first usable data of a type wins; empty data, data over the budget and a second one of
    // the same type are dropped. `data` is taken by value, so a moved-in format is spent even when
    // refused. That is harmless because the loops below pick different MIME types.
    auto add = [&](std::string_view type, Bytes data) {
        if (data.empty() || data.size() > budget || item.find(type) != nullptr) return;
        item.representations.push_back({std::string(type), std::move(data)});
    };
    // Text first, as the clipboard offers it.
    for (MimeFormat& format : mime_item.formats) {
        std::string mime = bare(format.mime);
        if (!is_plain_text(mime, format.mime) || !unicode::valid_utf8(as_text(format.data))) continue;
        add(clip::kPlainTextType, std::move(format.data));
    }
    for (MimeFormat& format : mime_item.formats) {
        std::string mime = bare(format.mime);
        if (mime == "text/html") {
            add(clip::kHtmlType, std::move(format.data));
        } else if (mime == "text/rtf" || mime == "application/rtf" || mime == "text/richtext") {
            add(clip::kRtfType, std::move(format.data));
        } else if (mime == "text/uri-list") {
            // Links that are not files: the first one, as a web link.
            auto lines = uri_lines(as_text(format.data));
            if (!lines.empty() && unicode::valid_utf8(lines.front())) add(clip::kUrlType, to_bytes(lines.front()));
        }
    }
    // Pictures are held to the longest value, not to the budget, so one over the item limit still
    // gets through here.
    auto add_picture = [&](std::string_view type, std::unique_ptr<PictureData> picture) {
        if (picture->size() == 0 || picture->size() > kLongestValue) return;
        for (const Representation& r : item.representations)
            if (clip::is_image_type(r.type)) return;  // one picture an item
        // Has to come before the representation is added, because the list's size is then the
        // picture's index: after a text and an HTML it is 2, in clip item 0. The representation
        // itself stays empty and the source is null until restart_sources.
        out.content.streamed.push_back({0, item.representations.size(), picture->size(), nullptr});
        out.pictures.push_back(std::move(picture));
        item.representations.push_back({std::string(type), {}});
    };
    // Tried before the formats, so a picture file wins over picture data in memory.
    if (mime_item.picture_file)
        if (auto type = image_type_of_mime(mime_item.picture_mime))
            add_picture(*type, std::move(mime_item.picture_file));
    for (MimeFormat& format : mime_item.formats)
        if (auto type = image_type_of_mime(format.mime))
            add_picture(*type, std::make_unique<MemoryPicture>(std::move(format.data)));

    // Also the end for an item whose data was all refused above, such as a lone text over the
    // budget.
    if (item.representations.empty()) return Rejection::Damaged;
    out.content.content.push_back(std::move(item));
    // Needs the complete picture lists. The sources are heap objects, so the pointers to them stay
    // valid when `out` is moved into the result.
    out.restart_sources(stop);
    return out;
}

}  // namespace quill::imports
