/*
 * Turns link text into host and path, and converts between file URLs and file-system paths. Cheap
 * checks on the raw text come first, then uriparser checks the grammar and splits the text. The
 * parsed parts are views into that text, so each reader keeps its own copy of the string alive
 * next to the parsed URI and builds its results as new strings.
 */
#include "clip/web_link.h"

#include "clip/vocabulary.h"

#include <uriparser/Uri.h>

#include "core/ascii.h"
#include "core/unicode.h"

namespace quill::clip {
namespace {

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// uriparser marks an absent part with null pointers; here it reads as empty, the same as a part
// that is present but empty.
std::string_view range_text(const UriTextRangeA& range) {
    if (range.first == nullptr || range.afterLast == nullptr) return {};
    return {range.first, static_cast<std::size_t>(range.afterLast - range.first)};
}

// Owns a parsed URI for the scope of one reading.
class ParsedUri {
public:
    // The whole text is parsed: a NUL inside is an invalid character, not the end.
    explicit ParsedUri(const std::string& text) {
        const char* error = nullptr;
        ok_ = uriParseSingleUriExA(&uri_, text.data(), text.data() + text.size(), &error) == URI_SUCCESS;
    }
    ~ParsedUri() {
        // A failed parse has already released its members, so only a successful one is freed here.
        if (ok_) uriFreeUriMembersA(&uri_);
    }
    // A copy would free the same members a second time.
    ParsedUri(const ParsedUri&) = delete;
    ParsedUri& operator=(const ParsedUri&) = delete;

    bool ok() const { return ok_; }
    const UriUriA& uri() const { return uri_; }

private:
    UriUriA uri_{};
    bool ok_ = false;
};

}  // namespace

bool has_web_scheme(std::string_view text) {
    auto separator = text.find("://");
    if (separator == std::string_view::npos) return false;
    auto scheme = text.substr(0, separator);
    return ascii::equal_nocase(scheme, "http") || ascii::equal_nocase(scheme, "https");
}

std::optional<WebLink> read_web_link(std::string_view text) {
    if (!has_web_scheme(text)) return std::nullopt;
    // Goes by code point, since U+0080 to U+009F and some white space take several bytes in UTF-8.
    // The text is not validated here; the overload for a content does that before it calls.
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = unicode::next_char(text, pos);
        if (is_control(c) || unicode::is_white_space(c)) return std::nullopt;
    }

    std::string owned(text);
    ParsedUri parsed(owned);
    if (!parsed.ok()) return std::nullopt;
    const UriUriA& uri = parsed.uri();

    std::string host(range_text(uri.hostText));
    // The limit applies before the port is added, so the stored host can reach 255 + 1 + 18 = 274
    // bytes.
    if (host.empty() || host.size() > 255) return std::nullopt;
    std::string_view port = range_text(uri.portText);
    if (!port.empty()) {
        // The port is numeric by grammar; print it as a number, as a parser's integer would.
        std::size_t digits = port.find_first_not_of('0');
        std::string_view value = digits == std::string_view::npos ? std::string_view("0") : port.substr(digits);
        if (value.size() > 18) return std::nullopt;
        host += ':';
        host += value;
    }

    // The percent-encoded path is the text between the authority and the query or fragment.
    std::size_t authority = owned.find("://") + 3;
    std::size_t path_begin = owned.find_first_of("/?#", authority);
    std::string path;
    if (path_begin != std::string::npos && owned[path_begin] == '/') {
        std::size_t path_end = owned.find_first_of("?#", path_begin);
        path = owned.substr(path_begin, path_end == std::string::npos ? std::string::npos : path_end - path_begin);
    }
    if (path.empty()) path = "/";
    return WebLink{std::move(host), std::move(path), std::move(owned)};
}

std::optional<WebLink> read_web_link(const ClipContent& content) {
    if (content.size() != 1) return std::nullopt;
    const ClipItem& item = content.front();
    const Representation* rep = item.find("public.url");
    // Plain text is tried only when there is no "public.url"; one that holds no web link is not
    // made up for by the text.
    if (rep == nullptr) rep = item.find("public.utf8-plain-text");
    if (rep == nullptr) return std::nullopt;
    std::string_view text = as_text(rep->data);
    if (!unicode::valid_utf8(text)) return std::nullopt;
    return read_web_link(text);
}

std::optional<std::string> file_url_to_path(std::string_view text) {
    std::string owned(text);
    ParsedUri parsed(owned);
    if (!parsed.ok()) return std::nullopt;
    if (!ascii::equal_nocase(range_text(parsed.uri().scheme), "file")) return std::nullopt;
    std::string_view host = range_text(parsed.uri().hostText);
    if (!host.empty() && !ascii::equal_nocase(host, "localhost")) return std::nullopt;

    std::string path;
    // Every segment gets a slash in front, so the relative "file:docs/a" also comes out as
    // "/docs/a". local_file_path therefore tests the raw URL for an absolute path before it calls
    // this.
    for (const UriPathSegmentA* segment = parsed.uri().pathHead; segment != nullptr; segment = segment->next) {
        path += '/';
        path += range_text(segment->text);
    }
    if (path.empty()) path = "/";
    std::vector<char> buffer(path.begin(), path.end());
    buffer.push_back('\0');
    // Needs the terminator added above and returns its new position. Taking the length from that
    // pointer keeps a decoded %00 inside the string, where local_file_path can find it. A "+"
    // stays a plus.
    const char* end = uriUnescapeInPlaceExA(buffer.data(), URI_FALSE, URI_BR_DONT_TOUCH);
    std::string decoded(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    // A folder's URL ends in "/", its path does not.
    while (decoded.size() > 1 && decoded.back() == '/') decoded.pop_back();
    return decoded;
}

std::optional<std::string> local_file_path(std::string_view url) {
    if (!unicode::valid_utf8(url) || !has_file_scheme(url)) return std::nullopt;
    // The path must be absolute and not empty: "file:/a", "file:///a", "file://localhost/a".
    std::string_view rest = url.substr(5);
    if (rest.starts_with("//")) {
        // The search starts after the two slashes: in "//localhost/a" it stops at 11. Which host
        // is allowed is left to file_url_to_path.
        auto end_of_authority = rest.find_first_of("/?#", 2);
        if (end_of_authority == std::string_view::npos || rest[end_of_authority] != '/') return std::nullopt;
    } else if (!rest.starts_with("/")) {
        return std::nullopt;
    }
    auto path = file_url_to_path(url);
    // A decoded NUL would make the file calls see a shorter path than the one checked.
    if (!path || !path->starts_with('/') || path->find('\0') != std::string::npos) return std::nullopt;
    return path;
}

std::string file_url(std::string_view absolute_path) {
    static constexpr std::string_view kKept = "-._~!$&'()*+,;=:@/";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (char c : absolute_path) {
        // Unsigned, so that bytes above 0x7F give a valid index into kHex: 0xC3 becomes "%C3".
        auto byte = static_cast<unsigned char>(c);
        bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                     kKept.find(c) != std::string_view::npos;
        if (plain) {
            url += c;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0xF];
        }
    }
    return url;
}

bool has_file_scheme(std::string_view text) { return ascii::starts_with_nocase(text, "file:"); }

bool is_file_reference(const Representation& representation) {
    // The type alone decides here; the data may still not be a usable file URL.
    if (representation.type == kFileUrlType) return true;
    return representation.type == kUrlType && representation.data.size() > 4 &&
           has_file_scheme(as_text(representation.data));
}

}  // namespace quill::clip
