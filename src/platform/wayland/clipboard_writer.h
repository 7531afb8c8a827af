#pragma once

#include <memory>

#include "core/clock.h"
#include "core/error.h"
#include "platform/mime/served_writer.h"

namespace quill::platform::wayland {

// Takes the seat's clipboard through a data-control source with the clip's types (the same
// MIME types, marker included, that the X11 writer offers as targets) and hands each `send` to
// one paste thread that serves every paster at once, so a slow paster holds up nobody. Watches
// the `selection` events for the change count and for an owner that leaves the clipboard empty.
// Shared with the primary selection, the clip gets a second source with the same types, where
// the device has one (ext, and wlr from version 2). The connection is served by the thread
// "quillstack-out"; the methods are for the main thread.
class WaylandClipboardWriter final : public mime::ServedClipboardWriter {
public:
    // `clock` stamps when an owner took the clipboard.
    static Result<std::unique_ptr<WaylandClipboardWriter>> open(Clock& clock);
    ~WaylandClipboardWriter() override;

    struct Impl;

private:
    explicit WaylandClipboardWriter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace quill::platform::wayland
