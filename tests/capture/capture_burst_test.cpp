// The capture loop on a real X server: copies made 10 ms apart are each read before the next
// replaces it, because the owner change wakes the loop instead of its pause running out.
#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_poll.h"
#include "core/clock.h"
#include "platform/fake/fake_window_tracker.h"
#include "platform/x11/clipboard_reader.h"
#include "store/database.h"
#include "support/scheduled_owner.h"
#include "support/temp_dir.h"

namespace quill::capture {
namespace {

using namespace std::chrono_literals;

// The loop runs on a thread of its own and sends through a channel of two, while the test thread
// starts the owner and drains the receiver. The final comparison of two vectors checks number,
// order and content of the copies at once.
TEST(CaptureBurst, CopiesTenMillisecondsApartAreAllCapturedInOrder) {
    auto reader = platform::x11::X11ClipboardReader::open();
    ASSERT_TRUE(reader) << reader.error().chain();
    test::TempDir dir;
    auto history = store::open_history(dir.path());
    ASSERT_TRUE(history) << history.error().chain();
    platform::fake::FakeWindowTracker window_tracker(std::optional(platform::FrontApp{"Editor", "org.example.editor", 1}));
    auto [copy_sender, copy_receiver] = Channel<CapturedCopy>::make(2);
    auto [status_sender, status_receiver] = Channel<std::string>::make(8);
    platform::ClipboardReader& clipboard_reader = **reader;
    // The serial is taken here, before the loop's thread starts, and marks what the clipboard
    // already holds as seen. The loop keeps the addresses of the reader and the window tracker, so
    // both are declared before it and outlive it.
    CapturePoll loop(std::move(*history), CapturePoll::Services{&clipboard_reader, &window_tracker, &system_clock(), [] {}},
                     clipboard_reader.selection_serial(), std::move(copy_sender), std::move(status_sender));
    // Declared after the loop and what the loop uses, so it is destroyed first. The destructor of
    // a jthread requests a stop and joins, which also ends the loop in order when an ASSERT below
    // leaves the test early.
    std::jthread capture([&](std::stop_token stop) { loop.run(stop); });

    // The first copy comes while the loop is in its long idle pause.
    constexpr int kBurst = 20;
    std::vector<test::ScheduledOwner::Copy> schedule;
    std::vector<std::string> texts;
    for (int i = 0; i < kBurst; ++i) {
        texts.push_back("burst copy " + std::to_string(i));
        // Delays count from the copy before, so the twentieth copy is made about 500 + 19 × 10 =
        // 690 ms into the schedule.
        schedule.push_back({std::chrono::microseconds(i == 0 ? 500ms : 10ms), texts.back()});
    }
    test::ScheduledOwner owner(schedule, 500ms);
    ASSERT_TRUE(owner.ok()) << "no X display";

    std::vector<std::string> captured;
    // Draining has to go on while the burst runs, since the channel holds two copies and the burst
    // has twenty. The 3 s limit must stay well above the 500 ms before the first copy, or the loop
    // would give up before anything arrives.
    for (;;) {
        // Copies stop coming once the owner has finished; the wait only ends the test.
        auto copy = copy_receiver.receive_for(3s);
        if (!copy) break;
        captured.push_back(std::string(as_text(copy->items[0].representations[0].data)));
    }
    const auto& log = owner.finish();
    // No join is needed before the comparison: the captured texts are written by this thread
    // alone, and the jthread joins when the test ends.
    capture.request_stop();
    std::string timings;
    for (const auto& entry : log) {
        // Gives the time from the copy to the request in milliseconds, or "-" for a request that
        // never came. A copy made at 100 ms and first asked for at 102.5 ms gives about 2.5.
        auto ms = [&](const std::optional<test::ScheduledOwner::Clock::time_point>& at) {
            return at ? std::to_string(std::chrono::duration<double, std::milli>(*at - entry.made).count()) : "-";
        };
        timings += ms(entry.first_request) + "/" + ms(entry.first_text_request) + " ";
    }
    EXPECT_EQ(captured, texts) << "copy to first request / first text request, ms: " << timings;
}

// The X reader with every wait it is asked for noted.
class NotedWaits final : public platform::ClipboardReader {
public:
    // The wrapped reader is kept by reference and not owned, so it has to outlive this object.
    explicit NotedWaits(platform::ClipboardReader& inner) : inner_(inner) {}
    std::int64_t selection_serial() override { return inner_.selection_serial(); }
    void refresh() override { inner_.refresh(); }
    std::vector<std::string> types() override { return inner_.types(); }
    std::size_t item_count() override { return inner_.item_count(); }
    std::vector<std::string> item_types(std::size_t item) override { return inner_.item_types(item); }
    bool owned() override { return inner_.owned(); }
    platform::ClipboardRead read(std::size_t item, std::string_view type, std::optional<std::size_t> budget) override {
        return inner_.read(item, type, budget);
    }
    std::optional<Error> connection_lost() override { return inner_.connection_lost(); }
    bool reports_changes() const override { return inner_.reports_changes(); }
    void wait_for_change(std::int64_t seen, std::optional<std::chrono::milliseconds> timeout, Clock& clock,
                         const WakeSignal& wake) override {
        // Noted before the call is passed on, so a wait still in progress is on the list too. The
        // loop's thread appends here without a lock; the list may be read by another thread only
        // after that one is joined.
        timeouts.push_back(timeout);
        inner_.wait_for_change(seen, timeout, clock, wake);
    }
    // An empty entry is a wait without a time limit.
    std::vector<std::optional<std::chrono::milliseconds>> timeouts;

private:
    platform::ClipboardReader& inner_;
};

// With XFixes the loop has no pause to run out: it waits for the owner change (or the pruning
// minutes away), and still reads each copy of a 10 ms burst before the next replaces it.
TEST(CaptureBurst, WithoutPollingABurstTenMillisecondsApartIsAllCaptured) {
    auto reader = platform::x11::X11ClipboardReader::open();
    ASSERT_TRUE(reader) << reader.error().chain();
    // Without reported changes the loop falls back to its pauses, and the check of the timeouts at
    // the end would not hold.
    ASSERT_TRUE((*reader)->reports_changes()) << "the X server has XFixes";
    NotedWaits clipboard_reader(**reader);
    test::TempDir dir;
    auto history = store::open_history(dir.path());
    ASSERT_TRUE(history) << history.error().chain();
    platform::fake::FakeWindowTracker window_tracker(
        std::optional(platform::FrontApp{"Editor", "org.example.editor", 1}));
    auto [copy_sender, copy_receiver] = Channel<CapturedCopy>::make(2);
    auto [status_sender, status_receiver] = Channel<std::string>::make(8);
    // The loop is given the wrapper and not the X reader itself, so its waits pass through the
    // list.
    CapturePoll loop(std::move(*history), CapturePoll::Services{&clipboard_reader, &window_tracker, &system_clock(), [] {}},
                     clipboard_reader.selection_serial(), std::move(copy_sender), std::move(status_sender));
    std::jthread capture([&](std::stop_token stop) { loop.run(stop); });

    constexpr int kBurst = 20;
    std::vector<test::ScheduledOwner::Copy> schedule;
    std::vector<std::string> texts;
    for (int i = 0; i < kBurst; ++i) {
        texts.push_back("unpolled burst copy " + std::to_string(i));
        schedule.push_back({std::chrono::microseconds(i == 0 ? 500ms : 10ms), texts.back()});
    }
    test::ScheduledOwner owner(schedule, 500ms);
    ASSERT_TRUE(owner.ok()) << "no X display";
    std::vector<std::string> captured;
    while (auto copy = copy_receiver.receive_for(3s))
        captured.push_back(std::string(as_text(copy->items[0].representations[0].data)));
    owner.finish();
    capture.request_stop();
    // The join has to come before the timeouts are read: it ends the loop's writes to that vector
    // and makes them visible to this thread.
    capture.join();

    EXPECT_EQ(captured, texts);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(clipboard_reader.timeouts.empty());
    // A wait without a limit passes, and a limit must be longer than the idle pause; one equal to
    // it fails. The message may dereference the timeout because it is built on failure, and an
    // empty timeout cannot fail.
    for (const auto& timeout : clipboard_reader.timeouts)
        EXPECT_TRUE(!timeout || *timeout > kIdlePause) << "a poll of " << timeout->count() << " ms";
}

// An owner that takes the clipboard before it can serve answers its first request for the text
// with nothing; no further owner change comes, so only reading the copy again keeps it.
TEST(CaptureBurst, ACopyWhoseOwnerFirstAnswersEmptyIsReadAgain) {
    auto reader = platform::x11::X11ClipboardReader::open();
    ASSERT_TRUE(reader) << reader.error().chain();
    ASSERT_TRUE((*reader)->reports_changes()) << "the X server has XFixes";
    test::TempDir dir;
    auto history = store::open_history(dir.path());
    ASSERT_TRUE(history) << history.error().chain();
    platform::fake::FakeWindowTracker window_tracker(
        std::optional(platform::FrontApp{"Editor", "org.example.editor", 1}));
    auto [copy_sender, copy_receiver] = Channel<CapturedCopy>::make(2);
    auto [status_sender, status_receiver] = Channel<std::string>::make(8);
    platform::ClipboardReader& clipboard_reader = **reader;
    CapturePoll loop(std::move(*history),
                     CapturePoll::Services{&clipboard_reader, &window_tracker, &system_clock(), [] {}},
                     clipboard_reader.selection_serial(), std::move(copy_sender), std::move(status_sender));
    std::jthread capture([&](std::stop_token stop) { loop.run(stop); });

    // The trailing 1 makes the owner answer one text request with nothing before it serves the
    // text. The copies of the burst tests leave it out and are served from the first request.
    test::ScheduledOwner owner({{std::chrono::microseconds(200ms), "answered on the second request", 1}}, 1500ms);
    ASSERT_TRUE(owner.ok()) << "no X display";
    std::vector<std::string> captured;
    while (auto copy = copy_receiver.receive_for(3s))
        captured.push_back(std::string(as_text(copy->items[0].representations[0].data)));
    owner.finish();
    capture.request_stop();
    capture.join();

    // Comparing with a list of one also shows that reading again does not deliver the copy twice.
    EXPECT_EQ(captured, std::vector<std::string>{"answered on the second request"});
}

}  // namespace
}  // namespace quill::capture
