/*
 * Plays a clipboard from two snapshots: copy() replaces the pending one and raises the count, and
 * refresh() makes it the one that queries answer from. Waits run on the clock passed in and may
 * take a queued arrival, which then goes through copy() as well. Reads, refreshes and waits are
 * recorded for the test to inspect.
 */
#include "platform/fake/fake_clipboard_reader.h"

#include <algorithm>

namespace quill::platform::fake {

FakeItem FakeItem::of(std::initializer_list<std::pair<std::string_view, std::string_view>> texts) {
    FakeItem item;
    for (auto& [type, text] : texts) item.entries.push_back({std::string(type), to_bytes(text)});
    return item;
}

void FakeClipboardReader::copy(std::vector<FakeItem> items, std::vector<std::string> extra_types) {
    // Replaces what was pending: after two copies and one refresh() only the second is seen,
    // though the count rose by 2.
    next_ = {std::move(items), std::move(extra_types)};
    ++count;
}

std::int64_t FakeClipboardReader::selection_serial() { return count; }

void FakeClipboardReader::wait_for_change(std::int64_t seen, std::optional<std::chrono::milliseconds> timeout,
                                          Clock& clock, const WakeSignal& wake) {
    // A wait of 0 only polls the signal. Queued arrivals stay queued on this path.
    if (count != seen || wake.wait(0)) {
        waits.push_back(std::chrono::milliseconds{0});
        return;
    }
    // An arrival after 300 ms does not fit a 200 ms time out: the wait sleeps 200 ms and leaves it
    // queued. At exactly 200 ms it is taken.
    if (!arrivals_.empty() && (!timeout || arrivals_.front().after <= *timeout)) {
        Arrival arrival = std::move(arrivals_.front());
        arrivals_.pop_front();
        clock.sleep_for(arrival.after);
        waits.push_back(arrival.after);
        copy(std::move(arrival.items));
        return;
    }
    if (!timeout) {
        // Nothing goes into `waits`, as the clock has not moved.
        ++endless_waits;
        if (on_endless_wait) on_endless_wait();
        return;
    }
    clock.sleep_for(*timeout);
    waits.push_back(*timeout);
}

void FakeClipboardReader::copy_during_wait(std::chrono::milliseconds after, std::vector<FakeItem> items) {
    arrivals_.push_back({after, std::move(items)});
}

void FakeClipboardReader::refresh() {
    ++refreshes;
    // Copied, not moved, so another refresh() without a new copy shows the same contents.
    seen_ = next_;
}

std::vector<std::string> FakeClipboardReader::types() {
    std::vector<std::string> out;
    // Keeps the order of first appearance and drops repeats across items.
    auto add = [&](const std::string& type) {
        if (std::ranges::find(out, type) == out.end()) out.push_back(type);
    };
    for (const FakeItem& item : seen_.items)
        for (const FakeEntry& entry : item.entries) add(entry.type);
    for (const std::string& type : seen_.extra_types) add(type);
    return out;
}

std::size_t FakeClipboardReader::item_count() { return seen_.items.size(); }

std::vector<std::string> FakeClipboardReader::item_types(std::size_t item) {
    std::vector<std::string> out;
    if (item >= seen_.items.size()) return out;
    for (const FakeEntry& entry : seen_.items[item].entries) out.push_back(entry.type);
    return out;
}

ClipboardRead FakeClipboardReader::read(std::size_t item, std::string_view type, std::optional<std::size_t> budget) {
    FakeRead call{item, std::string(type), budget};
    reads.push_back(call);
    // Runs before the lookup, so a refresh() in the callback changes this answer, while a copy()
    // alone does not.
    if (on_read) on_read(call);
    if (item >= seen_.items.size()) return {};
    const auto& entries = seen_.items[item].entries;
    auto found = std::ranges::find(entries, type, &FakeEntry::type);
    if (found == entries.end() || !found->data) return {};
    // The budget is inclusive: with 5, five bytes are returned and six are TooLarge.
    if (budget && found->data->size() > *budget) return {ClipboardRead::Status::TooLarge, {}};
    return {ClipboardRead::Status::Data, *found->data};
}

}  // namespace quill::platform::fake
