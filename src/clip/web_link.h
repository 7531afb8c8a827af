#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/clip_content.h"

namespace quill::clip {

// A web link as the history keeps it: host (with ":port" when the link names one),
// the percent-encoded path ("/" when empty), and the link text itself.
struct WebLink {
    std::string host;
    std::string path;
    std::string text;

    bool operator==(const WebLink&) const = default;
};

// True when the text before the first "://" is "http" or "https" in any ASCII case.
bool has_web_scheme(std::string_view text);

// Nothing unless the text is an http(s) link without control characters or white space
// that parses to RFC 3986 with a host of 1 to 255 bytes.
std::optional<WebLink> read_web_link(std::string_view text);

// The link of a one-item content: its "public.url" text, else its plain text.
std::optional<WebLink> read_web_link(const ClipContent& content);

// The file-system path of a "file:" URL (percent-decoded), or nothing when the text
// is not a file URL.
std::optional<std::string> file_url_to_path(std::string_view text);

// The absolute path of a local file URL (no host, or "localhost"), percent-decoded.
// Nothing for text that is not UTF-8, not a file URL, or has no absolute path.
std::optional<std::string> local_file_path(std::string_view url);

// The file URL of an absolute path: "file://" and the path with every byte outside RFC 3986's
// path characters (unreserved, sub-delims, ":", "@" and "/") percent-encoded.
std::string file_url(std::string_view absolute_path);

// Whether the text begins with the "file:" scheme, in any case.
bool has_file_scheme(std::string_view text);

// A file URL representation, or a link whose text is a file URL.
bool is_file_reference(const Representation& representation);

}  // namespace quill::clip
