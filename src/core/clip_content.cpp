/*
 * Looks up a representation by exact type; the first match wins.
 */
#include "core/clip_content.h"

namespace quill {

const Representation* ClipItem::find(std::string_view type) const {
    for (const auto& rep : representations)
        if (rep.type == type) return &rep;
    return nullptr;
}

}  // namespace quill
