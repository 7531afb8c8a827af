#pragma once

#include <vector>

#include "app/actions.h"
#include "core/error.h"

namespace quill::app {

// The codes one area of the application answers, both ends included.
struct ActionRange {
    ActionCode first = 0;
    ActionCode last = 0;

    static constexpr ActionRange one(ActionCode code) { return {code, code}; }
    constexpr bool contains(ActionCode code) const { return code >= first && code <= last; }
    constexpr bool overlaps(ActionRange other) const { return first <= other.last && other.first <= last; }
};

// One area's actions (the panel's, the settings', the guide's, the shell's own). Runs on the
// main thread and may run modal dialogs; an error's message goes to the status line, and to
// an alert while the panel is closed.
class ActionHandler {
public:
    virtual ~ActionHandler() = default;
    virtual Result<> perform(ActionCode code) = 0;
};

// The table from code ranges to the areas that handle them. A code no area claims does nothing.
class Dispatcher {
public:
    // False (and nothing registered) when the range is empty or overlaps one already taken.
    [[nodiscard]] bool add(ActionRange range, ActionHandler& handler);
    // Forgets every range of the handler, before it goes away.
    void remove(const ActionHandler& handler);

    bool handles(ActionCode code) const { return find(code) != nullptr; }
    Result<> dispatch(ActionCode code);

private:
    struct Entry {
        ActionRange range;
        ActionHandler* handler;
    };
    ActionHandler* find(ActionCode code) const;
    std::vector<Entry> entries_;
};

}  // namespace quill::app
