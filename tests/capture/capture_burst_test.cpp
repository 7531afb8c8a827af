// The capture loop on a real X server: copies made 10 ms apart are each read before the next
// replaces it, because the owner change wakes the loop instead of its pause running out.
#include <gtest/gtest.h>

#include <optional>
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

// The capture loop on a thread of its own over `reader`, saving into a fresh history; the front
// application is always the same editor.
class RunningCapture {
public:
    explicit RunningCapture(platform::ClipboardReader& reader) : reader_(reader) {}
    ~RunningCapture() { stop(); }

    testing::AssertionResult start() {
        auto history = store::open_history(dir_.path());
        if (!history) return testing::AssertionFailure() << history.error().chain();
        auto [copy_sender, copy_receiver] = Channel<CapturedCopy>::make(2);
        auto [status_sender, status_receiver] = Channel<std::string>::make(8);
        copies_ = std::move(copy_receiver);
        statuses_ = std::move(status_receiver);
        loop_.emplace(std::move(*history), CapturePoll::Services{&reader_, &window_tracker_, &system_clock(), [] {}},
                      reader_.selection_serial(), std::move(copy_sender), std::move(status_sender));
        thread_ = std::jthread([this](std::stop_token stop) { loop_->run(stop); });
        return testing::AssertionSuccess();
    }

    // The texts of the copies captured until none comes for 3 s. Copies stop coming once the
    // owner has finished; the wait only ends the test.
    std::vector<std::string> texts_until_quiet() {
        std::vector<std::string> captured;
        while (auto copy = copies_.receive_for(3s))
            captured.push_back(std::string(as_text(copy->items[0].representations[0].data)));
        return captured;
    }

    void stop() {
        if (!thread_.joinable()) return;
        thread_.request_stop();
        thread_.join();
    }

private:
    platform::ClipboardReader& reader_;
    test::TempDir dir_;
    platform::fake::FakeWindowTracker window_tracker_{std::optional(platform::FrontApp{"Editor", "org.example.editor", 1})};
    Channel<CapturedCopy>::Receiver copies_;
    Channel<std::string>::Receiver statuses_;
    std::optional<CapturePoll> loop_;
    std::jthread thread_;  // goes first
};

// A burst of `count` copies 10 ms apart, the first 500 ms after the owner starts; their texts
// go into `texts`.
std::vector<test::ScheduledOwner::Copy> burst(const std::string& prefix, int count, std::vector<std::string>& texts) {
    std::vector<test::ScheduledOwner::Copy> schedule;
    for (int i = 0; i < count; ++i) {
        texts.push_back(prefix + std::to_string(i));
        schedule.push_back({std::chrono::microseconds(i == 0 ? 500ms : 10ms), texts.back()});
    }
    return schedule;
}

TEST(CaptureBurst, CopiesTenMillisecondsApartAreAllCapturedInOrder) {
    auto reader = platform::x11::X11ClipboardReader::open();
    ASSERT_TRUE(reader) << reader.error().chain();
    RunningCapture capture(**reader);
    ASSERT_TRUE(capture.start());

    // The first copy comes while the loop is in its long idle pause.
    std::vector<std::string> texts;
    test::ScheduledOwner owner(burst("burst copy ", 20, texts), 500ms);
    ASSERT_TRUE(owner.ok()) << "no X display";

    std::vector<std::string> captured = capture.texts_until_quiet();
    const auto& log = owner.finish();
    capture.stop();
    std::string timings;
    for (const auto& entry : log) {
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
        timeouts.push_back(timeout);
        inner_.wait_for_change(seen, timeout, clock, wake);
    }
    std::vector<std::optional<std::chrono::milliseconds>> timeouts;

private:
    platform::ClipboardReader& inner_;
};

// With XFixes the loop has no pause to run out: it waits for the owner change (or the pruning
// minutes away), and still reads each copy of a 10 ms burst before the next replaces it.
TEST(CaptureBurst, WithoutPollingABurstTenMillisecondsApartIsAllCaptured) {
    auto reader = platform::x11::X11ClipboardReader::open();
    ASSERT_TRUE(reader) << reader.error().chain();
    ASSERT_TRUE((*reader)->reports_changes()) << "the X server has XFixes";
    NotedWaits clipboard_reader(**reader);
    RunningCapture capture(clipboard_reader);
    ASSERT_TRUE(capture.start());

    std::vector<std::string> texts;
    test::ScheduledOwner owner(burst("unpolled burst copy ", 20, texts), 500ms);
    ASSERT_TRUE(owner.ok()) << "no X display";
    std::vector<std::string> captured = capture.texts_until_quiet();
    owner.finish();
    capture.stop();

    EXPECT_EQ(captured, texts);
    ASSERT_FALSE(clipboard_reader.timeouts.empty());
    for (const auto& timeout : clipboard_reader.timeouts)
        EXPECT_TRUE(!timeout || *timeout > kIdlePause) << "a poll of " << timeout->count() << " ms";
}

// An owner that takes the clipboard before it can serve answers its first request for the text
// with nothing; no further owner change comes, so only reading the copy again keeps it.
TEST(CaptureBurst, ACopyWhoseOwnerFirstAnswersEmptyIsReadAgain) {
    auto reader = platform::x11::X11ClipboardReader::open();
    ASSERT_TRUE(reader) << reader.error().chain();
    ASSERT_TRUE((*reader)->reports_changes()) << "the X server has XFixes";
    RunningCapture capture(**reader);
    ASSERT_TRUE(capture.start());

    test::ScheduledOwner owner({{std::chrono::microseconds(200ms), "answered on the second request", 1}}, 1500ms);
    ASSERT_TRUE(owner.ok()) << "no X display";
    std::vector<std::string> captured = capture.texts_until_quiet();
    owner.finish();
    capture.stop();

    EXPECT_EQ(captured, std::vector<std::string>{"answered on the second request"});
}

}  // namespace
}  // namespace quill::capture
