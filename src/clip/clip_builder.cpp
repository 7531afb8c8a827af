#include "clip/clip_builder.h"

#include <functional>
#include <memory>
#include <new>

#include <openssl/evp.h>

#include "clip/clip_text.h"
#include "clip/color.h"
#include "clip/payload.h"
#include "clip/vocabulary.h"
#include "clip/web_link.h"
#include "core/unicode.h"

namespace quill::clip {
namespace {

constexpr TextPair kNoMemory{"There is not enough memory to store the copy.",
                             "Недостатньо пам'яті, щоб зберегти скопійоване."};
constexpr TextPair kHashFailed{"The clip's content hash could not be computed.",
                               "Не вдалося обчислити хеш вмісту запису."};

// Each cost starts from this amount, so a clip whose columns are nearly empty still counts for
// something.
constexpr std::uint64_t kRowOverhead = 512;

bool any_representation(const ClipContent& content, auto&& predicate) {
    for (const auto& item : content)
        for (const auto& rep : item.representations)
            if (predicate(rep)) return true;
    return false;
}

// The first match wins, so the order of the tests is the rule. Files that also carry a picture are
// "file", and "#fff" is "color" even beside a rich representation. Text with a web scheme but
// white space inside is not a link by its text alone and falls through to the last two kinds.
std::string_view decide_kind(const ClipContent& content, std::string_view text) {
    if (any_representation(content, is_file_reference)) return kFileKind;
    if (any_representation(content, [](const Representation& rep) { return is_image_type(rep.type); }))
        return kImageKind;
    if (parse_hex_color(text)) return kColorKind;
    if (any_representation(content, [](const Representation& rep) { return rep.type == kUrlType; }) ||
        (has_web_scheme(text) && !unicode::has_white_space(text)))
        return kUrlKind;
    if (any_representation(content, [](const Representation& rep) { return is_rich_type(rep.type); })) return kRichKind;
    return kTextKind;
}

// The first page title of the content with its white space folded to single blanks.
std::string link_title(const ClipContent& content) {
    for (const auto& item : content) {
        const Representation* rep = item.find(kUrlNameType);
        if (rep == nullptr) continue;
        std::string_view text = as_text(rep->data);
        // The first item that has a title decides: if it is not UTF-8 the title is empty, and
        // later items are not tried.
        if (!unicode::valid_utf8(text)) return {};
        std::string joined;
        for (std::string_view word : unicode::split_words(text)) {
            if (!joined.empty()) joined += ' ';
            joined += word;
        }
        // Cutting after the folding keeps runs of white space from using up the character limit.
        return std::string(unicode::prefix_chars(joined, kTitleChars));
    }
    return {};
}

bool is_link_title(const Representation& rep) { return rep.type == kUrlNameType; }

// SHA-256 of the payload encoding, taken as it is encoded a part at a time.
bool sha256_of_payload(const ClipContent& content, bool without_titles, std::array<std::uint8_t, 32>& out) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return false;
    bool ok = true;
    encode_payload_pieces(
        content,
        [&](std::span<const std::uint8_t> piece) {
            ok = ok && EVP_DigestUpdate(context.get(), piece.data(), piece.size()) == 1;
        },
        without_titles ? std::function<bool(const Representation&)>(is_link_title)
                       : std::function<bool(const Representation&)>());
    unsigned int length = 0;
    return ok && EVP_DigestFinal_ex(context.get(), out.data(), &length) == 1 && length == out.size();
}

// Comparing with the room left above a avoids computing a sum that would wrap.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

Result<BuiltClip> build(const ClipContent& content, std::optional<std::string_view> caller_title,
                        std::uint64_t thumbnail_length, bool encoded) {
    BuiltClip clip;
    if (encoded) clip.payload = clip::encode_payload(content);
    std::uint64_t payload_size = encoded ? clip.payload.size() : encoded_payload_size(content);
    std::string text = clip_text(content);
    clip.kind = decide_kind(content, text);

    std::optional<WebLink> link;
    if (clip.kind == kUrlKind) link = read_web_link(content);

    std::string_view preview_source = text;
    std::string computed_title;
    bool hashed = false;
    if (link) {
        clip.web_host = link->host;
        preview_source = link->path;
        computed_title = link_title(content);
        if (any_representation(content, is_link_title)) {
            if (!sha256_of_payload(content, true, clip.hash)) return fail(kHashFailed);
            hashed = true;
        }
    }
    if (!hashed && !sha256_of_payload(content, false, clip.hash)) return fail(kHashFailed);

    clip.preview = unicode::prefix_chars(preview_source, kPreviewChars);
    clip.title = caller_title && !caller_title->empty() ? std::string(*caller_title) : std::move(computed_title);

    // The text is not needed again: lower-cased in place, a large copy is not held twice.
    clip.search = unicode::lower_owned(std::move(text));
    if (link) {
        std::string link_text = unicode::lower(link->text);
        if (!link_text.empty() && clip.search.find(link_text) == std::string::npos) {
            clip.search += ' ';
            clip.search += link_text;
        }
    }

    // The title counts twice: the store keeps a folded copy of it.
    std::uint64_t cost = kRowOverhead;
    cost = saturating_add(cost, thumbnail_length);
    cost = saturating_add(cost, payload_size);
    cost =
        saturating_add(cost, clip.web_host.size() + clip.preview.size() + clip.search.size() + 2 * clip.title.size());
    clip.cost = cost;
    return clip;
}

}  // namespace

Result<BuiltClip> build_clip(const ClipContent& content, std::optional<std::string_view> caller_title,
                             std::uint64_t thumbnail_length) {
    try {
        return build(content, caller_title, thumbnail_length, true);
    } catch (const std::bad_alloc&) {
        return fail(kNoMemory);
    }
}

Result<BuiltClip> build_clip_unencoded(const ClipContent& content, std::optional<std::string_view> caller_title,
                                       std::uint64_t thumbnail_length) {
    try {
        return build(content, caller_title, thumbnail_length, false);
    } catch (const std::bad_alloc&) {
        return fail(kNoMemory);
    }
}

}  // namespace quill::clip
