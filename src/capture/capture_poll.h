#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "capture/captured_copy.h"
#include "core/channel.h"
#include "core/clock.h"
#include "platform/clipboard_reader.h"
#include "store/preferences.h"
#include "store/sqlite.h"

namespace quill::capture {

using CopySender = Channel<CapturedCopy>::Sender;
using StatusSender = Channel<std::string>::Sender;

// The source name of a copy made while no application (or a nameless one) is in front.
inline constexpr std::string_view kNoAppName = "Linux";

inline constexpr std::size_t kMaxCopyItems = 64;

// Right after a change the clipboard is watched closely, so quick successive copies stay apart.
inline constexpr std::chrono::milliseconds kBusyPause{18};
inline constexpr std::chrono::milliseconds kIdlePause{90};
inline constexpr std::chrono::seconds kBusyWindow{2};
// The age limit must also apply to a history nobody copies into.
inline constexpr std::chrono::seconds kPruneInterval{600};
// How long a read of the settings waits for a history another connection keeps locked before
// the last settings read serve: the clipboard must go on being read meanwhile.
inline constexpr std::chrono::milliseconds kSettingsBusyWait{20};

// The capture thread's state: watches the clipboard's change count and turns each new
// copy that passes the privacy rules into a CapturedCopy for the save worker.
class CapturePoll {
public:
    struct Services {
        platform::ClipboardReader* clipboard_reader = nullptr;
        platform::WindowTracker* window_tracker = nullptr;
        Clock* clock = nullptr;
        // Called with every pruning (the drag folder's cleanup); may be empty.
        std::function<void()> remove_stale_drag_files;
    };

    // `last_seen_change` is the change count at launch: what is on the clipboard then is
    // never captured.
    CapturePoll(store::Connection history, Services services, std::int64_t last_seen_change, CopySender copies,
                StatusSender status);

    // True when the clipboard changed while a copy was being read: poll again at once.
    bool poll_once();
    // The longest wait after a poll that returned false.
    std::chrono::milliseconds pause() const;
    // Polls until stop is requested (nothing comes back then) or the clipboard can no longer
    // be read (why comes back, and has been sent on the status channel), waiting between polls
    // for the clipboard to change.
    std::optional<Error> run(std::stop_token stop);

private:
    void prune_when_due();
    // The settings a copy is read with: the stored ones, or while the history is busy (or no
    // descriptor is free) the last ones read (the save checks them again). Nothing when they
    // cannot be read at all.
    const store::Preferences* current_settings();

    store::Connection history_;
    Services services_;
    std::int64_t last_seen_change_;
    std::optional<std::chrono::steady_clock::time_point> last_change_;
    std::chrono::steady_clock::time_point last_prune_;
    CopySender copies_;
    StatusSender status_;
    std::optional<store::Preferences> settings_;
};

}  // namespace quill::capture
