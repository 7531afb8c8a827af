#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clip_content.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/wake_signal.h"

namespace quill::platform {

// What a read of one representation gave.
struct ClipboardRead {
    enum class Status {
        Data,      // `data` holds the bytes
        Missing,   // the item has no such type, the owner refused or went away
        TooLarge,  // the data would exceed the budget; nothing was kept
    };
    Status status = Status::Missing;
    Bytes data;
};

// The desktop clipboard as the capture sees it: a change counter, the types of the
// whole clipboard and of each item, and data read one type at a time. Used only on
// the capture thread; the implementation owns its own connection to the desktop.
class ClipboardReader {
public:
    virtual ~ClipboardReader() = default;

    // Rises whenever any client writes the clipboard.
    virtual std::int64_t selection_serial() = 0;
    // Takes a fresh look at the clipboard; item and type queries refer to that look.
    virtual void refresh() = 0;
    // Every type on the clipboard, also those that no item carries (such as a marker
    // that applies to the whole copy).
    virtual std::vector<std::string> types() = 0;
    // 0 when nobody owns the clipboard.
    virtual std::size_t item_count() = 0;
    virtual std::vector<std::string> item_types(std::size_t item) = 0;
    // True when the last look found somebody owning the clipboard, even one that did not say
    // what it holds (an owner that cannot answer yet); false for an empty clipboard.
    virtual bool owned() { return item_count() > 0; }
    // Reads one representation of the last look's contents (the owner may have
    // changed since: compare the change count afterwards). Data longer than `budget`
    // bytes (when given) is not kept, and stops being fetched once it is over.
    virtual ClipboardRead read(std::size_t item, std::string_view type, std::optional<std::size_t> budget) = 0;
    // True when the user has barred this application from reading the clipboard.
    virtual bool access_denied() { return false; }
    // Why nothing can be read any more (the desktop's display server went away); nothing while
    // the connection lasts. A reader whose desktop cannot go away keeps the default.
    virtual std::optional<Error> connection_lost() { return std::nullopt; }
    // True when the desktop tells this reader of each change (X11's XFixes owner-change event,
    // Wayland's selection event), so that wait_for_change needs no time limit; false when the
    // change count can only be polled.
    virtual bool reports_changes() const { return false; }
    // Waits until the change count moves from `seen`, `wake` is signalled, or `timeout` has
    // passed (none: no time limit, for a reader that reports changes), returning at once when
    // one of them already happened; it leaves `wake` signalled. A clipboard that cannot tell when
    // it changes sleeps the whole time out on `clock` (so that tests can step it) unless `wake`
    // is signalled already; without a time out it waits for `wake`.
    virtual void wait_for_change(std::int64_t seen, std::optional<std::chrono::milliseconds> timeout, Clock& clock,
                                 const WakeSignal& wake) {
        (void)seen;
        if (!timeout) {
            (void)wake.wait(-1);
        } else if (!wake.wait(0)) {
            clock.sleep_for(*timeout);
        }
    }
};

// The application in front when a copy is made.
struct FrontApp {
    std::string name;    // display name; empty when it has none
    std::string app_id;  // desktop-entry id, else WM_CLASS; empty when it has none
    std::int64_t pid = 0;
};

class WindowTracker {
public:
    virtual ~WindowTracker() = default;
    virtual std::optional<FrontApp> front_app() = 0;
};

}  // namespace quill::platform
