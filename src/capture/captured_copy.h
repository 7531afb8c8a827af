#pragma once

#include <string>

#include "core/clip_content.h"

namespace quill::capture {

// One copy as the capture thread read it, on its way to the save worker.
struct CapturedCopy {
    // 1 to 64 items.
    ClipContent items;
    // Display name of the application the copy came from.
    std::string source;
    // Its bundle identifier; may be empty.
    std::string bundle;
    // The "recognise text in new images" setting at the moment of the copy.
    bool recognize_text = false;
};

}  // namespace quill::capture
