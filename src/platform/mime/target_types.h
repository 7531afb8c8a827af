#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/clip_content.h"
#include "platform/clipboard_reader.h"

// How X selection targets and clipboard types correspond, both ways. Platform-free:
// the clipboard reader and writer use it, and it is tested without a display.
namespace quill::platform::mime {

// How the bytes of an X target turn into the bytes of a clipboard type, and back.
enum class Decoding {
    Raw,         // unchanged
    PlainText,   // UTF-8 when valid, else taken as Latin-1 (text/plain names no charset)
    Latin1,      // ICCCM STRING
    Html,        // UTF-8, or UTF-16 with a byte-order mark
    MozUrl,      // the first line of text/x-moz-url
    MozUrlName,  // the second line of text/x-moz-url
};

struct TargetSource {
    std::string_view target;
    Decoding decoding = Decoding::Raw;
};

// What a target on the clipboard stands for.
enum class TargetRole {
    Content,       // one or more clipboard types (mapped_types)
    Internal,      // protocol machinery and legacy text encodings: never offered as a type
    FileList,      // text/uri-list, x-special/gnome-copied-files: one item per file
    PasswordHint,  // x-kde-passwordManagerHint: concealed when its value is "secret", in any case
};

inline constexpr std::string_view kUriListTarget = "text/uri-list";
inline constexpr std::string_view kGnomeFilesTarget = "x-special/gnome-copied-files";
inline constexpr std::string_view kPasswordHintTarget = "x-kde-passwordManagerHint";

TargetRole role_of_target(std::string_view target);

// Longer hint values are not read.
inline constexpr std::size_t kPasswordHintMaxBytes = 64;
// Whether the copy is concealed, given how its password hint was read. A hint that could not be
// read in full (refused, cut off, longer than kPasswordHintMaxBytes however its size was
// announced) counts as the worst case; one read in full conceals when it says "secret" in any
// case, ASCII white space and terminating NULs around it aside.
bool hint_conceals(const ClipboardRead& hint);

// The clipboard types a Content target supplies with the decoding for each; a
// target outside the table supplies its own name, raw.
struct MappedType {
    std::string type;
    Decoding decoding = Decoding::Raw;
    int preference = 0;  // lower is preferred among targets of the same type
};
std::vector<MappedType> mapped_types(std::string_view target);

// The X targets to offer when writing a type, preferred first. Types without a
// table entry are offered under their own name; "public.file-url" is written as a
// uri list of all the file items and the concealed marker as the password hint.
std::vector<TargetSource> targets_for_type(std::string_view type);

// Bytes of one target as the clipboard type wants them; nothing when they cannot
// be decoded (broken UTF-16, a moz-url without a link).
std::optional<Bytes> decode_target(Decoding decoding, std::span<const std::uint8_t> data);
// The same, taking over the bytes where they need no change (a large text is not copied).
std::optional<Bytes> decode_target(Decoding decoding, Bytes&& data);

// The URIs of a text/uri-list (comments and blank lines dropped) or of
// x-special/gnome-copied-files (its leading "copy"/"cut" line dropped).
std::vector<std::string> parse_uri_list(std::string_view data);
std::vector<std::string> parse_gnome_copied_files(std::string_view data);

struct MozUrl {
    std::string url;
    std::optional<std::string> name;
};
// text/x-moz-url: "link\ntitle", UTF-16LE (with or without byte-order mark) as
// Firefox writes it, or UTF-8.
std::optional<MozUrl> parse_moz_url(std::span<const std::uint8_t> data);
// UTF-8 or UTF-16 text, guessed from a byte-order mark or, without one, from the
// zero bytes of ASCII characters in UTF-16LE. Nothing when it does not decode.
std::optional<std::string> decode_utf8_or_utf16(std::span<const std::uint8_t> data);

// Writer side: the data for the targets above.
std::string make_uri_list(std::span<const std::string> uris);
std::string make_gnome_copied_files(std::span<const std::string> uris);
Bytes make_moz_url(std::string_view url, std::string_view name);  // UTF-16LE, as Firefox reads it
std::string latin1_to_utf8(std::span<const std::uint8_t> data);

}  // namespace quill::platform::mime
