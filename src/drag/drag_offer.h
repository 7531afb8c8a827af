#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/clip_content.h"
#include "core/error.h"

// What a card dragged out of the panel carries, in the MIME terms of drag and drop on the
// Linux desktop: pictures become real files (drop targets expect a file), file clips give
// their absolute URIs, and a text that is a link is offered as a link too.
namespace quill::drag {

struct DragOffer {
    // text/uri-list, in item order.
    std::vector<std::string> uris;
    std::optional<std::string> text;
    std::optional<std::string> html;
    // Everything else by MIME type: the picture's own bytes, RTF.
    std::vector<std::pair<std::string, Bytes>> data;
    // The drag files written for it; a drag that copies nothing removes them again.
    std::vector<std::filesystem::path> files;
};

// `folder` is the drag folder; it is created (0700) when a picture needs it.
Result<DragOffer> prepare_drag(const ClipContent& content, const std::filesystem::path& folder);

// The drop did not copy: the drag's files are not needed.
void discard_drag_files(const DragOffer& offer);

}  // namespace quill::drag
