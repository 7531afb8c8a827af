/*
 * Builds the whole tray menu, with its icon and tooltip, from one StatusMenuState. No state is
 * kept between calls, so a change shows only after the menu is built again. An entry carries the
 * code of its action as its tag.
 */
#include "app/status_menu.h"

#include "core/text.h"

namespace quill::app {
namespace {

// The trailing spaces set the title apart from the shortcut appended to it: "Ctrl+H" gives "Open
// History    Ctrl+H". Both languages need them.
constexpr TextPair kOpenHistory{"Open History    ", "Відкрити історію    "};
constexpr TextPair kPause{"Pause Recording", "Призупинити запис історії"};
constexpr TextPair kResume{"Resume Recording", "Відновити запис історії"};
constexpr TextPair kSettings{"Settings…", "Налаштування…"};
constexpr TextPair kUpdateAvailable{"Update Available…", "Доступне оновлення…"};
constexpr TextPair kCheckForUpdates{"Check for Updates…", "Перевірити оновлення…"};
constexpr TextPair kGuide{"Getting Started & Auto-Paste…", "Початок роботи й автовставка…"};
constexpr TextPair kClear{"Clear Unpinned History…", "Очистити незакріплену історію…"};
constexpr TextPair kQuit{"Quit Quillstack", "Завершити Quillstack"};

constexpr TextPair kTipUpdate{"Quillstack · update available", "Quillstack · доступне оновлення"};
constexpr TextPair kTipPaused{"Quillstack · recording paused", "Quillstack · призупинено"};
constexpr TextPair kTipNormal{"Quillstack · clipboard history", "Quillstack · історія буфера"};

StatusMenuEntry item(std::string title, ActionCode tag) { return {std::move(title), tag, false}; }
// Has an empty title and tag 0; the flag is what marks it as a separator.
StatusMenuEntry separator() { return {{}, 0, true}; }

}  // namespace

StatusMenu build_status_menu(const StatusMenuState& state) {
    StatusMenu menu;
    menu.entries.push_back(item(std::string(kOpenHistory.get()) + state.shortcut, action::kOpenHistory));
    // The title says what a click will do, not the present state: while paused it reads "Resume
    // Recording". The tag is the same either way.
    menu.entries.push_back(
        item(std::string((state.recording_paused ? kResume : kPause).get()), action::kToggleRecording));
    menu.entries.push_back(separator());
    menu.entries.push_back(item(std::string(kSettings.get()), action::kSettings));
    // Both titles send the same action. Without an updater the entry is left out, even if
    // update_available is set.
    if (state.updater_present)
        menu.entries.push_back(item(std::string((state.update_available ? kUpdateAvailable : kCheckForUpdates).get()),
                                    action::kCheckForUpdates));
    menu.entries.push_back(item(std::string(kGuide.get()), action::kShowGuide));
    menu.entries.push_back(item(std::string(kClear.get()), action::kClearHistory));
    menu.entries.push_back(separator());
    menu.entries.push_back(item(std::string(kQuit.get()), action::kQuit));

    // There is one icon for two conditions, and an update outranks a pause: with both set, the
    // icon and tooltip announce the update while the menu still offers "Resume Recording".
    if (state.update_available) {
        menu.icon = StatusIcon::UpdateAvailable;
        menu.tooltip = kTipUpdate.get();
    } else if (state.recording_paused) {
        menu.icon = StatusIcon::Paused;
        menu.tooltip = kTipPaused.get();
    } else {
        menu.icon = StatusIcon::Template;
        menu.tooltip = kTipNormal.get();
    }
    return menu;
}

}  // namespace quill::app
