#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/clip_content.h"
#include "core/error.h"

namespace quill::clip {

// The kinds stored in clips.kind.
inline constexpr std::string_view kFileKind = "file";
inline constexpr std::string_view kImageKind = "image";
inline constexpr std::string_view kColorKind = "color";
inline constexpr std::string_view kUrlKind = "url";
inline constexpr std::string_view kRichKind = "rich";
inline constexpr std::string_view kTextKind = "text";

inline constexpr std::size_t kPreviewChars = 420;
inline constexpr std::size_t kTitleChars = 128;

// The column values of one clip, derived from its content.
struct BuiltClip {
    Bytes payload;
    std::string preview;
    std::string search;
    // Host, with ":port" when the link names one; empty unless the clip is a readable link.
    std::string web_host;
    std::string title;
    std::string kind;
    // SHA-256 of the payload; for a link, of the payload without its page titles, so one
    // link copied under two titles is one clip.
    std::array<std::uint8_t, 32> hash{};
    std::uint64_t cost = 0;
};

// `caller_title`, when given and not empty, replaces the link title of the content.
// `thumbnail_length` is the size of the thumbnail already made for the clip (0 for none).
// Fails only when memory runs out.
Result<BuiltClip> build_clip(const ClipContent& content, std::optional<std::string_view> caller_title,
                             std::uint64_t thumbnail_length);

// The same with the payload left empty, for a save that writes the encoding straight from the
// content (clip::encode_payload_pieces): a large copy is then held once, not twice. Hash and
// cost are those of the whole payload.
Result<BuiltClip> build_clip_unencoded(const ClipContent& content, std::optional<std::string_view> caller_title,
                                       std::uint64_t thumbnail_length);

}  // namespace quill::clip
