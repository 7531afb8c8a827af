#include "clip/clip_text.h"

#include <array>
#include <optional>
#include <string_view>

#include "clip/vocabulary.h"
#include "clip/web_link.h"
#include "core/unicode.h"

namespace quill::clip {
namespace {

std::optional<std::string> item_text(const ClipItem& item) {
    static constexpr std::array<std::string_view, 3> kTypes{kFileUrlType, kPlainTextType, kUrlType};
    for (std::string_view type : kTypes) {
        const Representation* rep = item.find(type);
        if (rep == nullptr) continue;
        std::string_view text = as_text(rep->data);
        if (!unicode::valid_utf8(text)) return std::nullopt;
        if (type == kFileUrlType) {
            // A path whose escapes decode to bytes that are not UTF-8 cannot be shown or
            // searched as text; the URL itself can.
            auto path = file_url_to_path(text);
            if (path && unicode::valid_utf8(*path)) return std::move(*path);
        }
        return std::string(text);
    }
    return std::nullopt;
}

}  // namespace

std::string clip_text(const ClipContent& content) {
    std::string out;
    bool first = true;
    for (const auto& item : content) {
        auto text = item_text(item);
        if (!text || text->empty()) continue;
        // One item's text is taken as it is rather than copied again.
        if (first) {
            out = std::move(*text);
        } else {
            out += '\n';
            out += *text;
        }
        first = false;
    }
    return out;
}

}  // namespace quill::clip
