#pragma once

#include <string>

#include "core/clip_content.h"

namespace quill::clip {

// The text of a content: per item its file path, plain text or link (first found in
// that order), joined with line feeds. Items without such text, with an empty one or
// one that is not UTF-8 add nothing, not even an empty line.
std::string clip_text(const ClipContent& content);

}  // namespace quill::clip
