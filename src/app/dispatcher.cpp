/*
 * Finds the handler for an action code by a linear scan; as add() refuses overlapping ranges, at
 * most one entry matches and the scan order cannot matter.
 */
#include "app/dispatcher.h"

#include <algorithm>

namespace quill::app {

bool Dispatcher::add(ActionRange range, ActionHandler& handler) {
    if (range.first > range.last) return false;
    // Both ends count: with 10 to 20 taken, 20 to 25 is refused, while 21 to 25 fits.
    if (std::ranges::any_of(entries_, [&](const Entry& entry) { return entry.range.overlaps(range); })) return false;
    entries_.push_back({range, &handler});
    return true;
}

void Dispatcher::remove(const ActionHandler& handler) {
    std::erase_if(entries_, [&](const Entry& entry) { return entry.handler == &handler; });
}

ActionHandler* Dispatcher::find(ActionCode code) const {
    auto entry = std::ranges::find_if(entries_, [&](const Entry& candidate) { return candidate.range.contains(code); });
    return entry == entries_.end() ? nullptr : entry->handler;
}

Result<> Dispatcher::dispatch(ActionCode code) {
    ActionHandler* handler = find(code);
    if (handler == nullptr) return {};
    return handler->perform(code);
}

}  // namespace quill::app
