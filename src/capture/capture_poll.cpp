#include "capture/capture_poll.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "capture/copy_reader.h"
#include "capture/status_texts.h"
#include "clip/privacy.h"
#include "clip/rtf_text.h"
#include "clip/vocabulary.h"
#include "clip/web_link.h"
#include "store/limits.h"
#include "store/preferences.h"
#include "store/size_limit.h"

namespace quill::capture {
namespace {

using platform::ClipboardRead;
using platform::ClipboardReader;

bool any_marker(const std::vector<std::string>& types) {
    return std::any_of(types.begin(), types.end(), [](const std::string& type) { return clip::is_marker_type(type); });
}

struct Source {
    std::string name;
    std::string bundle;
};

// The frontmost application, or the desktop itself when nothing (or nothing named) is in front.
Source frontmost_source(platform::WindowTracker& window_tracker) {
    auto app = window_tracker.front_app();
    if (!app) return {std::string(kNoAppName), {}};
    return {app->name.empty() ? std::string(kNoAppName) : app->name, app->app_id};
}

}  // namespace

CapturePoll::CapturePoll(store::Connection history, Services services, std::int64_t last_seen_change, CopySender copies,
                         StatusSender status)
    : history_(std::move(history)),
      services_(std::move(services)),
      last_seen_change_(last_seen_change),
      last_prune_(services_.clock->monotonic()),
      copies_(std::move(copies)),
      status_(std::move(status)) {
    // Read once at the start with the usual wait, so that a history busy at the first copy
    // has settings to go by.
    (void)current_settings();
    history_.wait_when_busy(kSettingsBusyWait);
}

const store::Preferences* CapturePoll::current_settings() {
    auto loaded = store::load_preferences(history_);
    if (loaded) {
        settings_ = std::move(*loaded);
    } else if ((!store::is_busy(loaded.error()) && !store::is_out_of_descriptors(loaded.error())) || !settings_) {
        return nullptr;
    }
    return &*settings_;
}

void CapturePoll::prune_when_due() {
    auto now = services_.clock->monotonic();
    if (std::chrono::duration_cast<std::chrono::seconds>(now - last_prune_).count() <
        std::chrono::duration_cast<std::chrono::seconds>(kPruneInterval).count())
        return;
    // A failure is tried again at the next interval.
    if (auto preferences = store::load_preferences(history_))
        (void)store::prune(history_, *preferences, services_.clock->now_ms());
    if (services_.remove_stale_drag_files) services_.remove_stale_drag_files();
    last_prune_ = now;
}

bool CapturePoll::poll_once() {
    prune_when_due();

    ClipboardReader& clipboard_reader = *services_.clipboard_reader;
    std::int64_t change = clipboard_reader.selection_serial();
    if (change == last_seen_change_) return false;
    // From here on this change is consumed, whatever becomes of it.
    last_change_ = services_.clock->monotonic();
    last_seen_change_ = change;

    const store::Preferences* preferences = current_settings();
    if (preferences == nullptr) {
        (void)status_.try_send(std::string(kSettingsUnreadable.get()));
        return false;
    }
    if (preferences->recording_paused) return false;

    Source front = frontmost_source(*services_.window_tracker);
    clipboard_reader.refresh();

    std::string bundle = front.bundle;
    std::optional<ClipContent> content;
    [&] {
        if (clip::is_ignored_app(preferences->ignored_apps, front.bundle)) return;
        if (clipboard_reader.access_denied()) return;
        if (any_marker(clipboard_reader.types())) return;
        std::size_t count = clipboard_reader.item_count();
        if (count == 0 || count > kMaxCopyItems) return;
        std::vector<std::vector<std::string>> item_types(count);
        for (std::size_t index = 0; index < count; ++index) {
            item_types[index] = clipboard_reader.item_types(index);
            if (any_marker(item_types[index])) return;
        }

        // An application that copies on another's behalf names it; the last such name wins.
        for (std::size_t index = 0; index < count; ++index) {
            if (!clip::has_type(item_types[index], clip::kSourceType)) continue;
            ClipboardRead marker = clipboard_reader.read(index, clip::kSourceType, clip::kSourceMarkerMaxBytes);
            if (marker.status == ClipboardRead::Status::TooLarge) return;
            if (marker.status != ClipboardRead::Status::Data) continue;
            auto named = clip::source_marker_bundle(as_text(marker.data), preferences->ignored_apps);
            if (!named) return;
            if (!named->empty()) bundle = std::string(*named);
        }

        // Without a per-clip limit, a copy the history cannot store is left unread.
        content = read_copy(clipboard_reader, std::move(item_types), preferences->item_limit_mib,
                            static_cast<std::size_t>(store::copy_budget_bytes(0, history_)));
    }();

    // A newer copy replaced this one while it was read: take that one at once instead.
    if (clipboard_reader.selection_serial() != change) return true;
    if (!content) return false;

    std::string source = bundle != front.bundle ? bundle : front.name;
    // Waits while the save worker is behind; a gone save worker drops the copy.
    (void)copies_.send(
        CapturedCopy{std::move(*content), std::move(source), std::move(bundle), preferences->recognize_new_images});
    return false;
}

std::chrono::milliseconds CapturePoll::pause() const {
    if (!last_change_) return kIdlePause;
    auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(services_.clock->monotonic() - *last_change_);
    return elapsed < kBusyWindow ? kBusyPause : kIdlePause;
}

std::optional<Error> CapturePoll::run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        if (auto lost = services_.clipboard_reader->connection_lost()) {
            (void)status_.try_send(std::string(kClipboardLost.get()));
            return lost;
        }
        if (poll_once()) continue;
        // The pause is the longest wait; a copy ends it at once, so that it is read before a
        // next copy can replace it.
        services_.clipboard_reader->wait_for_change(last_seen_change_, pause(), *services_.clock);
    }
    return std::nullopt;
}

}  // namespace quill::capture
