#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/controller.h"
#include "core/error.h"
#include "platform/capture_services.h"
#include "platform/paste_access.h"
#include "platform/user_defaults.h"

namespace quill::app {

struct StartRequest {
    std::filesystem::path data_folder;
    // A private clipboard's name; empty means the desktop's clipboard.
    std::optional<std::string> clipboard_name;
    bool resumed_after_paste_grant = false;
    // Restarted in the language just chosen in the settings window, which opens again.
    bool resumed_after_language_change = false;
    // Started by the desktop's autostart: nothing is shown at launch.
    bool login_item_launch = false;
};

// The toolkit side of the running application (Qt on the desktop): the windows, the tray,
// dialogs, timers and the event loop.
class Session {
public:
    virtual ~Session() = default;

    virtual Desktop& desktop() = 0;
    virtual platform::Dialogs& dialogs() = 0;
    virtual Timers& timers() = 0;
    virtual StatusItem& status_item() = 0;
    virtual platform::HotKeyServiceFactory hot_keys() = 0;
    virtual platform::HotKeyDesktop hot_key_desktop() { return {}; }
    // Set up once at launch; its findings reach the controller as actions.
    virtual UpdaterSlot set_up_updater(Controller& controller) = 0;
    // The windows, made for the controller they post their events to.
    virtual AttachedWindows attach(Controller& controller) = 0;
    // Runs the event loop until the application quits; the launch is its first event.
    virtual void run(Controller& controller) = 0;
};

// What the application runs on, built by the process entry from the platform's factory.
struct StartServices {
    // Null when the defaults file has no location (no home folder).
    platform::UserDefaults* user_defaults = nullptr;
    platform::PasteAccess* paste_access = nullptr;
    // Empty when no desktop session can be reached.
    std::function<Result<platform::CaptureServices>()> open_capture;
    // Empty without a display: the process then only records the clipboard, if it can.
    std::function<Result<std::unique_ptr<Session>>(const StartRequest&)> open_session;
};

// Chooses the process's interface language from the user defaults and the locale; returns
// the stored appearance settings. Called once, before any thread starts.
AppearanceSettings choose_desktop_language(platform::UserDefaults* user_defaults);

// The start sequence: language, theme, store, preferences, shortcut, limits once, the four
// workers, controller, status item; then runs the application until it quits.
Result<> start(const StartRequest& request, const StartServices& services);

}  // namespace quill::app
