#pragma once

#include <cstdint>
#include <functional>

#include "core/clip_content.h"
#include "core/error.h"

namespace quill::platform {

// The desktop clipboard as the main thread writes it. The implementation serves what it
// wrote to the applications that paste, for as long as nobody else takes the clipboard.
class ClipboardWriter {
public:
    virtual ~ClipboardWriter() = default;

    // Takes the clipboard with these items, in order; an error when the desktop refuses.
    virtual Result<> write(const ClipContent& items) = 0;
    // Puts what the last write put on the clipboard on the PRIMARY selection as well, for the
    // programs that paste it with Shift+Insert; an error when the clipboard holds something
    // else by now or the desktop refuses.
    virtual Result<> share_with_primary() = 0;
    // Rises whenever any client takes the clipboard, this writer included; a write is
    // counted by the time write() returns.
    virtual std::int64_t selection_serial() = 0;

    // Called (on the main thread) when the application that owned the clipboard went away
    // and left it empty; the argument is when that owner took it, in milliseconds since
    // the epoch.
    using AbandonedHandler = std::function<void(std::int64_t owner_since_ms)>;
    virtual void on_abandoned(AbandonedHandler handler) = 0;

    // Serving the clipboard needs the main loop's help: it watches this descriptor (-1 for
    // none) and calls dispatch_events() whenever it becomes readable.
    virtual int event_descriptor() const { return -1; }
    virtual void dispatch_events() {}
};

}  // namespace quill::platform
