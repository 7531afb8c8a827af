#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "capture/captured_copy.h"
#include "core/channel.h"
#include "core/clock.h"
#include "core/wake_signal.h"
#include "platform/clipboard_reader.h"
#include "store/preferences.h"
#include "store/sqlite.h"

namespace quill::capture {

using CopySender = Channel<CapturedCopy>::Sender;
using StatusSender = Channel<std::string>::Sender;

// The source name of a copy made while no application (or a nameless one) is in front.
inline constexpr std::string_view kNoAppName = "Linux";

inline constexpr std::size_t kMaxCopyItems = 64;

// A clipboard that cannot tell when it changes is polled: right after a change closely, so
// quick successive copies stay apart. One that reports its changes is waited on without polling.
inline constexpr std::chrono::milliseconds kBusyPause{18};
inline constexpr std::chrono::milliseconds kIdlePause{90};
inline constexpr std::chrono::seconds kBusyWindow{2};
// The age limit must also apply to a history nobody copies into.
inline constexpr std::chrono::seconds kPruneInterval{600};
// How long a read of the settings waits for a history another connection keeps locked before
// the last settings read serve: the clipboard must go on being read meanwhile.
inline constexpr std::chrono::milliseconds kSettingsBusyWait{20};
// A copy that gave nothing to read is read again after these pauses while it stays on the
// clipboard: an owner may take the clipboard before it can answer (Xwayland's window manager
// for a Wayland client, which answers empty until that client serves). Few and short, so an
// owner that never answers costs a bounded number of reads, and an idle clipboard no wake-ups.
inline constexpr std::chrono::milliseconds kRereadPauses[] = {std::chrono::milliseconds(25),
                                                              std::chrono::milliseconds(250)};

// While the save worker is behind (a large copy, a history another program keeps busy) and
// the channel to it is full, copies wait here, so that the clipboard is still read: on X11 and
// Wayland a copy not read while its owner holds it is gone. Up to this many copies and bytes
// (a first copy is kept whatever its size, within the per-clip limit); past them copies are
// skipped, and the user is told.
inline constexpr std::size_t kBacklogCopies = 100;
inline constexpr std::size_t kBacklogBytes = std::size_t{128} << 20;

// The memory a captured copy holds, as the backlog counts it.
std::size_t copy_bytes(const CapturedCopy& copy);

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
        std::size_t backlog_copies = kBacklogCopies;
        std::size_t backlog_bytes = kBacklogBytes;
    };

    // `last_seen_change` is the change count at launch: what is on the clipboard then is
    // never captured.
    CapturePoll(store::Connection history, Services services, std::int64_t last_seen_change, CopySender copies,
                StatusSender status);

    // True when the clipboard changed while a copy was being read: poll again at once.
    bool poll_once();
    // The pause between polls of a clipboard that cannot tell when it changes.
    std::chrono::milliseconds pause() const;
    // The longest wait after a poll that returned false: the pause, or for a clipboard that
    // reports its changes, the time until the next pruning.
    std::chrono::milliseconds longest_wait() const;
    // Polls until stop is requested (nothing comes back then) or the clipboard can no longer
    // be read (why comes back, and has been sent on the status channel), waiting between polls
    // for the clipboard to change. Copies still waiting for the save worker are handed over
    // before it returns.
    std::optional<Error> run(std::stop_token stop);

    // Copies waiting for room in the channel to the save worker.
    std::size_t backlog() const { return backlog_.size(); }
    // Whether the copy last seen is to be read again (it gave nothing so far).
    bool reread_pending() const { return reread_.has_value(); }

private:
    void prune_when_due();
    // The settings a copy is read with: the stored ones, or while the history is busy (or no
    // descriptor is free) the last ones read (the save checks them again). Nothing when they
    // cannot be read at all.
    const store::Preferences* current_settings();
    // Hands the copy to the save worker, or keeps it until there is room.
    void deliver(CapturedCopy copy);
    // Moves waiting copies into the channel while it has room.
    void flush_backlog();

    store::Connection history_;
    Services services_;
    std::int64_t last_seen_change_;
    std::optional<std::chrono::steady_clock::time_point> last_change_;
    // The next read of a copy that gave nothing, and how many such reads came before it.
    struct Reread {
        std::chrono::steady_clock::time_point at;
        std::size_t count = 0;
    };
    std::optional<Reread> reread_;
    std::chrono::steady_clock::time_point last_prune_;
    CopySender copies_;
    StatusSender status_;
    std::optional<store::Preferences> settings_;
    // Ends a wait for the clipboard: a stop request, or room for the backlog.
    std::shared_ptr<WakeSignal> wake_ = std::make_shared<WakeSignal>();
    std::deque<CapturedCopy> backlog_;
    std::size_t backlog_bytes_ = 0;
    bool skipping_told_ = false;
};

}  // namespace quill::capture
