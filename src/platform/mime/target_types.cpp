#include "platform/mime/target_types.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "clip/privacy.h"
#include "clip/vocabulary.h"
#include "core/ascii.h"
#include "core/unicode.h"

namespace quill::platform::mime {
namespace {

struct Row {
    std::string_view target;
    std::string_view type;
    Decoding decoding;
    bool read;
    bool write;
};

// Rows of one type stand in order of preference, for reading and for writing.
constexpr std::array rows{
    Row{"text/plain;charset=utf-8", clip::kPlainTextType, Decoding::Raw, true, true},
    Row{"UTF8_STRING", clip::kPlainTextType, Decoding::Raw, true, true},
    Row{"text/plain", clip::kPlainTextType, Decoding::PlainText, true, true},
    // Only old clients offer nothing better; writing it would need a lossy conversion.
    Row{"STRING", clip::kPlainTextType, Decoding::Latin1, true, false},
    Row{"text/x-moz-url", clip::kUrlType, Decoding::MozUrl, true, true},
    Row{"text/x-moz-url", clip::kUrlNameType, Decoding::MozUrlName, true, true},
    Row{"text/html", clip::kHtmlType, Decoding::Html, true, true},
    Row{"text/rtf", clip::kRtfType, Decoding::Raw, true, true},
    Row{"application/rtf", clip::kRtfType, Decoding::Raw, true, true},
    Row{"image/png", "public.png", Decoding::Raw, true, true},
    Row{"image/jpeg", "public.jpeg", Decoding::Raw, true, true},
    Row{"image/gif", "com.compuserve.gif", Decoding::Raw, true, true},
    Row{"image/webp", "public.webp", Decoding::Raw, true, true},
    Row{"image/webp", "org.webmproject.webp", Decoding::Raw, false, true},
    Row{"image/heic", "public.heic", Decoding::Raw, true, true},
    Row{"image/heif", "public.heif", Decoding::Raw, true, true},
    Row{"image/avif", "public.avif", Decoding::Raw, true, true},
    Row{"image/bmp", "com.microsoft.bmp", Decoding::Raw, true, true},
    Row{"image/tiff", "public.tiff", Decoding::Raw, true, true},
};

// ICCCM and toolkit machinery, and the text encodings that only repeat a better one.
constexpr std::string_view kInternalTargets[] = {
    "TARGETS",
    "MULTIPLE",
    "TIMESTAMP",
    "SAVE_TARGETS",
    "DELETE",
    "INCR",
    "TEXT",
    "COMPOUND_TEXT",
    "C_STRING",
    "LENGTH",
    "INSERT_SELECTION",
    "INSERT_PROPERTY",
    "PIXMAP",
    "BITMAP",
    "DRAWABLE",
    "COLORMAP",
    "ATOM_PAIR",
    "CLIENT_WINDOW",
    "HOST_NAME",
    "USER",
    "NAME",
    "CLASS",
    "PROCESS",
    "TASK",
    "OWNER_OS",
    "FILE_NAME",
    "CHARACTER_POSITION",
    "LINE_NUMBER",
    "COLUMN_NUMBER",
    "LIST_LENGTH",
    "SPAN",
    "IP_ADDRESS",
    "DECNET_ADDRESS",
    "ODIF",
};

// MIME names compare without case and without blanks ("text/plain; charset=UTF-8").
std::string normalised(std::string_view target) {
    std::string out;
    out.reserve(target.size());
    for (char c : target)
        if (c != ' ' && c != '\t') out.push_back(ascii::lower(c));
    return out;
}

bool same_target(std::string_view a, std::string_view b) { return normalised(a) == normalised(b); }

std::string_view trim_ascii(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<std::string> decode_utf16(std::span<const std::uint8_t> data, bool little_endian) {
    if (data.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(data.size());
    auto unit = [&](std::size_t i) -> char32_t {
        return little_endian ? static_cast<char32_t>(data[i] | (data[i + 1] << 8))
                             : static_cast<char32_t>((data[i] << 8) | data[i + 1]);
    };
    for (std::size_t i = 0; i < data.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 3 >= data.size()) return std::nullopt;
            char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return std::nullopt;
        }
        unicode::append_utf8(out, c);
    }
    return out;
}

std::string_view as_view(std::span<const std::uint8_t> data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

}  // namespace

TargetRole role_of_target(std::string_view target) {
    if (same_target(target, kUriListTarget) || same_target(target, kGnomeFilesTarget)) return TargetRole::FileList;
    if (same_target(target, kPasswordHintTarget)) return TargetRole::PasswordHint;
    // The X names are case-sensitive atoms; compare them exactly.
    if (std::ranges::find(kInternalTargets, target) != std::end(kInternalTargets)) return TargetRole::Internal;
    return TargetRole::Content;
}

bool hint_conceals(const ClipboardRead& hint) {
    if (hint.status != ClipboardRead::Status::Data || hint.data.size() > kPasswordHintMaxBytes) return true;
    std::string_view value = as_text(hint.data);
    auto blank = [](char c) { return c == '\0' || c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!value.empty() && blank(value.front())) value.remove_prefix(1);
    while (!value.empty() && blank(value.back())) value.remove_suffix(1);
    // KeePassXC writes "secret"; other managers capitalise it, and any case means the same.
    return ascii::equal_nocase(value, "secret");
}

std::vector<MappedType> mapped_types(std::string_view target) {
    std::vector<MappedType> out;
    std::string key = normalised(target);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        if (!row.read || normalised(row.target) != key) continue;
        auto earlier = std::count_if(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(i),
                                     [&](const Row& other) { return other.read && other.type == row.type; });
        out.push_back({std::string(row.type), row.decoding, static_cast<int>(earlier)});
    }
    if (out.empty()) out.push_back({std::string(target), Decoding::Raw, 0});
    return out;
}

std::vector<TargetSource> targets_for_type(std::string_view type) {
    if (type == clip::kFileUrlType) return {{kUriListTarget, Decoding::Raw}, {kGnomeFilesTarget, Decoding::Raw}};
    if (type == clip::kConcealedType) return {{kPasswordHintTarget, Decoding::Raw}};
    std::vector<TargetSource> out;
    for (const Row& row : rows)
        if (row.write && row.type == type) out.push_back({row.target, row.decoding});
    if (out.empty()) out.push_back({type, Decoding::Raw});
    return out;
}

std::optional<Bytes> decode_target(Decoding decoding, Bytes&& data) {
    bool as_is =
        decoding == Decoding::Raw || (decoding == Decoding::PlainText && unicode::valid_utf8(as_view(data))) ||
        (decoding == Decoding::Html &&
         !(data.size() >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))));
    if (as_is) return std::move(data);
    return decode_target(decoding, std::span<const std::uint8_t>(data));
}

std::optional<Bytes> decode_target(Decoding decoding, std::span<const std::uint8_t> data) {
    switch (decoding) {
        case Decoding::Raw: return Bytes(data.begin(), data.end());
        case Decoding::PlainText:
            if (unicode::valid_utf8(as_view(data))) return Bytes(data.begin(), data.end());
            return to_bytes(latin1_to_utf8(data));
        case Decoding::Latin1: return to_bytes(latin1_to_utf8(data));
        case Decoding::Html: {
            bool utf16 =
                data.size() >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF));
            if (!utf16) return Bytes(data.begin(), data.end());
            auto text = decode_utf8_or_utf16(data);
            if (!text) return std::nullopt;
            return to_bytes(*text);
        }
        case Decoding::MozUrl:
        case Decoding::MozUrlName: {
            auto parsed = parse_moz_url(data);
            if (!parsed) return std::nullopt;
            if (decoding == Decoding::MozUrl) return to_bytes(parsed->url);
            if (!parsed->name) return std::nullopt;
            return to_bytes(*parsed->name);
        }
    }
    return std::nullopt;
}

std::vector<std::string> parse_uri_list(std::string_view data) {
    std::vector<std::string> uris;
    for (std::string_view line : lines_of(data)) {
        line = trim_ascii(line);
        if (line.empty() || line.front() == '#') continue;
        uris.emplace_back(line);
    }
    return uris;
}

std::vector<std::string> parse_gnome_copied_files(std::string_view data) {
    std::vector<std::string> uris;
    bool first = true;
    for (std::string_view line : lines_of(data)) {
        line = trim_ascii(line);
        bool verb = first && (line == "copy" || line == "cut");
        first = false;
        if (line.empty() || verb) continue;
        uris.emplace_back(line);
    }
    return uris;
}

std::optional<std::string> decode_utf8_or_utf16(std::span<const std::uint8_t> data) {
    std::optional<std::string> text;
    if (data.size() >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        text = std::string(as_view(data.subspan(3)));
    } else if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        text = decode_utf16(data.subspan(2), true);
    } else if (data.size() >= 2 && data[0] == 0xFE && data[1] == 0xFF) {
        text = decode_utf16(data.subspan(2), false);
    } else if (data.size() >= 2 && data.size() % 2 == 0 && data[0] != 0 && data[1] == 0) {
        text = decode_utf16(data, true);
    } else {
        text = std::string(as_view(data));
    }
    if (!text) return std::nullopt;
    // Firefox ends its strings with a NUL character.
    while (!text->empty() && text->back() == '\0') text->pop_back();
    if (!unicode::valid_utf8(*text)) return std::nullopt;
    return text;
}

std::optional<MozUrl> parse_moz_url(std::span<const std::uint8_t> data) {
    auto text = decode_utf8_or_utf16(data);
    if (!text) return std::nullopt;
    std::vector<std::string_view> lines = lines_of(*text);
    if (lines.empty()) return std::nullopt;
    std::string_view url = trim_ascii(lines[0]);
    if (url.empty()) return std::nullopt;
    MozUrl out{std::string(url), std::nullopt};
    if (lines.size() > 1) {
        std::string_view name = lines[1];
        if (!name.empty() && name.back() == '\r') name.remove_suffix(1);
        if (!name.empty()) out.name = std::string(name);
    }
    return out;
}

std::string make_uri_list(std::span<const std::string> uris) {
    std::string out;
    for (const std::string& uri : uris) out += uri + "\r\n";
    return out;
}

std::string make_gnome_copied_files(std::span<const std::string> uris) {
    std::string out = "copy";
    for (const std::string& uri : uris) out += "\n" + uri;
    return out;
}

Bytes make_moz_url(std::string_view url, std::string_view name) {
    std::string text = std::string(url) + "\n" + std::string(name);
    Bytes out;
    out.reserve(text.size() * 2);
    auto put = [&](char32_t unit) {
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = unicode::next_char(text, pos);
        if (c >= 0x10000) {
            c -= 0x10000;
            put(0xD800 + (c >> 10));
            put(0xDC00 + (c & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

std::string latin1_to_utf8(std::span<const std::uint8_t> data) {
    std::string out;
    out.reserve(data.size());
    for (std::uint8_t byte : data) unicode::append_utf8(out, byte);
    return out;
}

}  // namespace quill::platform::mime
