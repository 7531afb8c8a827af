#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/actions.h"
#include "core/error.h"

namespace quill::app {

// What one area answers: its single codes by name, and whole families of codes.
struct Claim {
    std::string_view area;
    std::span<const ActionCode> codes;
    std::span<const CodeFamily> families = {};
};

// One area's actions (the panel's, the settings', the guide's, the shell's own). Runs on the
// main thread and may run modal dialogs; an error's message goes to the status line, and to
// an alert while the panel is closed.
class ActionHandler {
public:
    virtual ~ActionHandler() = default;
    virtual Result<> perform(ActionCode code) = 0;
};

// The table from claimed codes to the areas that handle them. A code no area claims does nothing.
class Dispatcher {
public:
    // Takes the claim for the handler. A code or family another area holds already (or an
    // empty family) is a programming error, so it stops the start with a message that names
    // both areas: a new code can never quietly belong to the wrong area.
    void claim(const Claim& claim, ActionHandler& handler);
    // Why the claim cannot be taken (the first code or family already held, or an empty
    // family); nothing when it can.
    std::optional<std::string> conflict(const Claim& claim) const;
    // Forgets every claim of the handler, before it goes away.
    void remove(const ActionHandler& handler);

    bool handles(ActionCode code) const { return find(code) != nullptr; }
    Result<> dispatch(ActionCode code);

private:
    struct Entry {
        ActionCode first;
        ActionCode last;
        std::string name;  // the code's or the family's
        std::string_view area;
        ActionHandler* handler;
    };
    ActionHandler* find(ActionCode code) const;
    std::vector<Entry> entries_;
};

}  // namespace quill::app
