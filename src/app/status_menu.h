#pragma once

#include <string>
#include <vector>

#include "app/actions.h"

namespace quill::app {

enum class StatusIcon { Template, Paused, UpdateAvailable };

struct StatusMenuEntry {
    std::string title;
    ActionCode tag = 0;
    bool separator = false;

    bool operator==(const StatusMenuEntry&) const = default;
};

struct StatusMenu {
    std::vector<StatusMenuEntry> entries;
    StatusIcon icon = StatusIcon::Template;
    std::string tooltip;
};

struct StatusMenuState {
    // The display string of the shortcut in force.
    std::string shortcut;
    bool recording_paused = false;
    // The updater is set up or failed to (an absent updater has no menu item).
    bool updater_present = false;
    bool update_available = false;
};

// The tray menu, rebuilt whenever its contents can change.
StatusMenu build_status_menu(const StatusMenuState& state);

// The icon in the desktop's tray with its menu.
class StatusItem {
public:
    virtual ~StatusItem() = default;
    virtual void show(const StatusMenu& menu) = 0;
};

}  // namespace quill::app
