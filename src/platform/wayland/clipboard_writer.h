#pragma once

#include <memory>

#include "core/clock.h"
#include "core/error.h"
#include "platform/clipboard_writer.h"

namespace quill::platform::wayland {

// Takes the seat's clipboard through a data-control source with the clip's types (the same
// MIME types, marker included, that the X11 writer offers as targets) and serves each `send`
// on a thread of its own, so a slow paster holds up nobody. Watches the `selection` events for
// the change count and for an owner that leaves the clipboard empty. Shared with the primary
// selection, the clip gets a second source with the same types, where the device has one (ext,
// and wlr from version 2). The connection is served by the thread "quillstack-out"; the methods
// are for the main thread.
class WaylandClipboardWriter final : public ClipboardWriter {
public:
    // `clock` stamps when an owner took the clipboard.
    static Result<std::unique_ptr<WaylandClipboardWriter>> open(Clock& clock);
    ~WaylandClipboardWriter() override;
    WaylandClipboardWriter(const WaylandClipboardWriter&) = delete;
    WaylandClipboardWriter& operator=(const WaylandClipboardWriter&) = delete;

    Result<> write(const ClipContent& items) override;
    Result<> share_with_primary() override;
    std::int64_t selection_serial() override;
    void on_abandoned(AbandonedHandler handler) override;
    int event_descriptor() const override;
    void dispatch_events() override;

    // Whether this writer still owns the clipboard (nobody took it since the last write).
    bool owns_clipboard();

    struct Impl;
    struct Link;

private:
    explicit WaylandClipboardWriter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<Link> link_;
};

}  // namespace quill::platform::wayland
