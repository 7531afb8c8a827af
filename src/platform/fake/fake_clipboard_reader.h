#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clipboard_reader.h"

namespace quill::platform::fake {

// One type of a fake item; without data it is listed but cannot be read, as when
// the owner refuses or goes away.
struct FakeEntry {
    std::string type;
    std::optional<Bytes> data;
};

struct FakeItem {
    std::vector<FakeEntry> entries;

    // An item of text types: FakeItem::of({{"public.utf8-plain-text", "hello"}}).
    static FakeItem of(std::initializer_list<std::pair<std::string_view, std::string_view>> texts);
};

// A read as the fake saw it.
struct FakeRead {
    std::size_t item = 0;
    std::string type;
    std::optional<std::size_t> budget;
};

// A clipboard under the test's control. copy() is what another application's copy
// does: new contents and a higher change count. Like the real one, queries answer
// for the look that the last refresh() took.
class FakeClipboardReader final : public ClipboardReader {
public:
    void copy(std::vector<FakeItem> items, std::vector<std::string> extra_types = {});

    std::int64_t selection_serial() override;
    void refresh() override;
    std::vector<std::string> types() override;
    std::size_t item_count() override;
    std::vector<std::string> item_types(std::size_t item) override;
    ClipboardRead read(std::size_t item, std::string_view type, std::optional<std::size_t> budget) override;
    bool access_denied() override { return denied; }
    std::optional<Error> connection_lost() override { return lost; }
    bool reports_changes() const override { return reports; }
    // Returns at once when the count has moved or `wake` is signalled; otherwise sleeps on the
    // clock until the next copy made during a wait (copy_during_wait), or for the whole time out.
    // A wait without a time out and without such a copy calls on_endless_wait instead (which may
    // copy, or signal `wake`), and returns.
    void wait_for_change(std::int64_t seen, std::optional<std::chrono::milliseconds> timeout, Clock& clock,
                         const WakeSignal& wake) override;

    // Another application's copy `after` into a wait, in the order they were given; a wait that
    // is over before then leaves it for the next one, `after` counted afresh.
    void copy_during_wait(std::chrono::milliseconds after, std::vector<FakeItem> items);

    std::int64_t count = 0;
    // Whether the fake tells of its changes, as an X server with XFixes does.
    bool reports = false;
    std::function<void()> on_endless_wait;
    int endless_waits = 0;
    bool denied = false;
    std::optional<Error> lost;
    // Called before each read answers: a test can copy() again, bump `count`, or look at the budget.
    std::function<void(const FakeRead&)> on_read;
    std::vector<FakeRead> reads;
    int refreshes = 0;
    // How long each wait lasted on the clock.
    std::vector<std::chrono::milliseconds> waits;

private:
    struct Contents {
        std::vector<FakeItem> items;
        std::vector<std::string> extra_types;  // clipboard types that no item carries
    };
    struct Arrival {
        std::chrono::milliseconds after;
        std::vector<FakeItem> items;
    };
    Contents next_;
    Contents seen_;
    std::deque<Arrival> arrivals_;
};

}  // namespace quill::platform::fake
