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

std::size_t copy_bytes(const CapturedCopy& copy) {
    std::size_t bytes = sizeof copy + copy.source.size() + copy.bundle.size();
    for (const ClipItem& item : copy.items)
        for (const Representation& rep : item.representations) bytes += sizeof rep + rep.type.size() + rep.data.size();
    return bytes;
}

CapturePoll::CapturePoll(store::Connection history, Services services, std::int64_t last_seen_change, CopySender copies,
                         StatusSender status)
    : history_(std::move(history)),
      services_(std::move(services)),
      last_seen_change_(last_seen_change),
      last_prune_(services_.clock->monotonic()),
      copies_(std::move(copies)),
      status_(std::move(status)) {
    // The save worker's receive makes room; a backlog waiting for it is moved on at once.
    copies_.on_room([wake = wake_] { wake->notify(); });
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

void CapturePoll::deliver(CapturedCopy copy) {
    flush_backlog();
    if (backlog_.empty()) {
        switch (copies_.try_send_from(copy)) {
            case Channel<CapturedCopy>::SendResult::Sent:
            case Channel<CapturedCopy>::SendResult::Closed: return;  // a gone save worker drops the copy
            case Channel<CapturedCopy>::SendResult::Full: break;
        }
    }
    std::size_t bytes = copy_bytes(copy);
    bool fits = backlog_.empty() ||
                (backlog_.size() < services_.backlog_copies && backlog_bytes_ + bytes <= services_.backlog_bytes);
    if (!fits) {
        if (!skipping_told_) (void)status_.try_send(std::string(kCopiesSkipped.get()));
        skipping_told_ = true;
        return;
    }
    backlog_bytes_ += bytes;
    backlog_.push_back(std::move(copy));
}

void CapturePoll::flush_backlog() {
    while (!backlog_.empty()) {
        std::size_t bytes = copy_bytes(backlog_.front());
        auto sent = copies_.try_send_from(backlog_.front());
        if (sent == Channel<CapturedCopy>::SendResult::Full) return;
        backlog_.pop_front();
        backlog_bytes_ -= bytes;
    }
    skipping_told_ = false;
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
    auto now = services_.clock->monotonic();
    std::size_t rereads = 0;
    if (change == last_seen_change_) {
        if (!reread_ || now < reread_->at) return false;
        rereads = reread_->count + 1;
    } else {
        last_change_ = now;
    }
    reread_.reset();
    // From here on this change is consumed, whatever becomes of it (but for a bounded reread
    // when its owner gave nothing).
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
    // The owner gave nothing (no types, or nothing readable), as opposed to a copy left alone.
    bool unanswered = false;
    [&] {
        if (clip::is_ignored_app(preferences->ignored_apps, front.bundle)) return;
        if (clipboard_reader.access_denied()) return;
        if (any_marker(clipboard_reader.types())) return;
        std::size_t count = clipboard_reader.item_count();
        unanswered = count == 0 && clipboard_reader.owned();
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
        auto read = read_copy(clipboard_reader, std::move(item_types), preferences->item_limit_mib,
                              static_cast<std::size_t>(store::copy_budget_bytes(0, history_)));
        if (read) {
            content = std::move(*read);
        } else {
            // Too large now is too large on every read.
            unanswered = read.error() != CopyUnread::OverBudget;
        }
    }();

    // A newer copy replaced this one while it was read: take that one at once instead.
    if (clipboard_reader.selection_serial() != change) return true;
    if (!content) {
        if (unanswered && rereads < std::size(kRereadPauses))
            reread_ = Reread{services_.clock->monotonic() + kRereadPauses[rereads], rereads};
        return false;
    }

    std::string source = bundle != front.bundle ? bundle : front.name;
    deliver(CapturedCopy{std::move(*content), std::move(source), std::move(bundle), preferences->recognize_new_images});
    return false;
}

std::chrono::milliseconds CapturePoll::pause() const {
    if (!last_change_) return kIdlePause;
    auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(services_.clock->monotonic() - *last_change_);
    return elapsed < kBusyWindow ? kBusyPause : kIdlePause;
}

std::chrono::milliseconds CapturePoll::longest_wait() const {
    if (reread_) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(reread_->at - services_.clock->monotonic());
        left = std::max(left, std::chrono::milliseconds(0));
        if (!services_.clipboard_reader->reports_changes()) return std::min(left, pause());
        return left;
    }
    if (!services_.clipboard_reader->reports_changes()) return pause();
    auto since = services_.clock->monotonic() - last_prune_;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(kPruneInterval - since);
    // The pruning's whole seconds: a wait that ends just short of them would only come back.
    return std::max(left, std::chrono::milliseconds(std::chrono::seconds(1)));
}

std::optional<Error> CapturePoll::run(std::stop_token stop) {
    std::stop_callback wake_on_stop(stop, [wake = wake_] { wake->notify(); });
    std::optional<Error> lost;
    while (!stop.stop_requested()) {
        if ((lost = services_.clipboard_reader->connection_lost())) {
            (void)status_.try_send(std::string(kClipboardLost.get()));
            break;
        }
        // Cleared before the work is looked at, so that a wake-up that comes meanwhile counts.
        wake_->clear();
        flush_backlog();
        if (poll_once()) continue;
        // A copy ends the wait at once, so that it is read before a next copy can replace it.
        services_.clipboard_reader->wait_for_change(last_seen_change_, longest_wait(), *services_.clock, *wake_);
    }
    // What was captured is saved: the pipeline stops the save worker after this thread.
    while (!backlog_.empty()) {
        if (!copies_.send(std::move(backlog_.front()))) break;
        backlog_.pop_front();
    }
    backlog_.clear();
    backlog_bytes_ = 0;
    return lost;
}

}  // namespace quill::capture
