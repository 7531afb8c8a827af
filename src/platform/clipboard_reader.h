#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clip_content.h"
#include "core/error.h"
#include "core/clock.h"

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
    // Reads one representation of the last look's contents (the owner may have
    // changed since: compare the change count afterwards). Data longer than `budget`
    // bytes (when given) is not kept, and stops being fetched once it is over.
    virtual ClipboardRead read(std::size_t item, std::string_view type, std::optional<std::size_t> budget) = 0;
    // True when the user has barred this application from reading the clipboard.
    virtual bool access_denied() { return false; }
    // Why nothing can be read any more (the desktop's display server went away); nothing while
    // the connection lasts. A reader whose desktop cannot go away keeps the default.
    virtual std::optional<Error> connection_lost() { return std::nullopt; }
    // Waits at most `timeout` for the change count to move from `seen`, returning as soon as
    // it does (at once when it already has). A clipboard that cannot tell when it changes
    // waits the whole time out on `clock`.
    virtual void wait_for_change(std::int64_t seen, std::chrono::milliseconds timeout, Clock& clock) {
        (void)seen;
        clock.sleep_for(timeout);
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
