#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/clip_content.h"

// What the CLIPBOARD offers for a content written back: X targets with their data.
// Platform-free, so it is tested without a display.
namespace quill::platform::mime {

struct OfferedTarget {
    std::string target;
    // Shared by the targets of one type (three for plain text): a large copy is held once.
    std::shared_ptr<const Bytes> data;
};

// Each type under the targets it is read back from; the first item that has a type serves
// it. File items together become one text/uri-list and one x-special/gnome-copied-files,
// with their paths as plain text when the content has no text of its own; a link goes out
// as text/x-moz-url with its title.
std::vector<OfferedTarget> clipboard_offer(const ClipContent& items);

}  // namespace quill::platform::mime
