#pragma once

#include <memory>
#include <string_view>

#include "core/clock.h"
#include "core/error.h"
#include "platform/mime/served_writer.h"

namespace quill::platform::x11 {

// Owns the CLIPBOARD selection for what is written (and PRIMARY with it when asked, for a
// paste with Shift+Insert) and serves it: TARGETS, TIMESTAMP,
// MULTIPLE and each offered target, large data in INCR pieces. It also watches the
// selection's owners through XFixes, for the change count and to notice an owner that
// leaves the clipboard empty. The selection is served by a thread of its own
// ("quillstack-out") with its own connection and hidden window, so that a paste inside this
// very application (whose toolkit waits for the answer on the main thread) is answered too;
// the main thread reaches it only through channels. The methods are for the main thread.
class X11ClipboardWriter final : public mime::ServedClipboardWriter {
public:
    // `clock` stamps when an owner took the clipboard. Empty `display`: $DISPLAY.
    static Result<std::unique_ptr<X11ClipboardWriter>> open(Clock& clock, std::string_view display = {});
    ~X11ClipboardWriter() override;
    // Transfers in pieces still going on.
    std::size_t transfers_in_progress() const;

private:
    struct Impl;
    explicit X11ClipboardWriter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace quill::platform::x11
