#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "app/actions.h"
#include "app/desktop.h"
#include "app/dispatcher.h"
#include "app/event_pump.h"
#include "app/guide_window.h"
#include "app/import_workflow.h"
#include "app/language.h"
#include "app/panel_window.h"
#include "app/settings_window.h"
#include "app/shortcut_keeper.h"
#include "app/status_menu.h"
#include "app/updater.h"
#include "capture/preview_worker.h"
#include "capture/recognition_worker.h"
#include "core/channel.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/timer.h"
#include "output/auto_paste_driver.h"
#include "platform/dialogs.h"
#include "platform/paste_access.h"
#include "platform/user_defaults.h"
#include "store/preferences.h"
#include "store/sqlite.h"

namespace quill::app {

inline constexpr std::chrono::milliseconds kTickInterval{100};
inline constexpr std::chrono::milliseconds kTickTolerance{15};
inline constexpr std::chrono::milliseconds kRetryInterval{4000};
inline constexpr std::chrono::milliseconds kRetryTolerance{600};
// The store's change counter is read at most this often while the panel is open.
inline constexpr std::chrono::milliseconds kChangeCheckInterval{350};
// A panel made key this recently counts as key (the window system may lag behind).
inline constexpr std::chrono::milliseconds kJustShown{450};
inline constexpr std::chrono::milliseconds kStatusTextLifetime{9000};

// The updater as set up at launch: absent (no feed configured), running, or the text of
// why it could not be set up.
using UpdaterSlot = std::variant<std::monostate, Updater*, Text>;

// Everything the controller works with that is not its own state. The windows are
// attached after construction, since they post their events to the controller.
struct ControllerParts {
    Clock* clock = nullptr;
    Timers* timers = nullptr;
    Desktop* desktop = nullptr;
    platform::Dialogs* dialogs = nullptr;
    StatusItem* status_item = nullptr;
    platform::PasteAccess* paste_access = nullptr;
    // The application's own defaults, for the language and theme settings.
    platform::UserDefaults* defaults = nullptr;
    platform::HotKeyServiceFactory hot_keys;
    platform::HotKeyDesktop hot_key_desktop;
    // Set up once at launch.
    std::function<UpdaterSlot()> set_up_updater;
    // The user barred the application from reading the clipboard.
    std::function<bool()> clipboard_denied;
};

// What the start sequence hands over once the store is open and the workers run.
struct ControllerStart {
    store::Connection store;
    store::Preferences preferences;
    shortcut::ShortcutBinding shortcut = shortcut::kDefaultBinding;
    AppearanceSettings appearance;
    // Texts from the background threads; drained by the tick while the panel is open.
    Channel<std::string>::Receiver* status_inbox = nullptr;
    capture::PreviewWakeUpSender preview_wake_up;
    capture::RecognitionSender recognition;
    bool resumed_after_paste_grant = false;
    bool resumed_after_language_change = false;
    bool login_item_launch = false;
};

struct AttachedWindows {
    PanelWindow* panel = nullptr;
    SettingsWindow* settings = nullptr;
    GuideWindow* guide = nullptr;
    ImportWorkflow* import = nullptr;
};

// The application's main loop on the main thread: it owns the state, takes every event off
// the queue and hands each action to the area that handles it. Its own actions are the
// shortcut, the status menu's Pause, Clear and Quit, the launch, the tick and the retry,
// reopening, and the updater's.
class Controller final : public EventHandler, public ActionHandler {
public:
    Controller(ControllerParts parts, ControllerStart start);
    ~Controller() override;
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    void attach(AttachedWindows windows) { windows_ = windows; }
    // The updater is set up at launch by whoever knows how (the session, on the desktop).
    void set_updater_setup(std::function<UpdaterSlot()> set_up) { parts_.set_up_updater = std::move(set_up); }
    // Other areas register the codes they answer here.
    Dispatcher& dispatcher() { return dispatcher_; }

    // Every callback enters here.
    void post(ControllerEvent event) { pump_.post(std::move(event)); }
    void post_action(ActionCode code) { post(ControllerEvent::action(code)); }
    // An action (or other event) is being handled right now.
    bool busy() const { return pump_.draining(); }

    // --- Operations the areas' actions use.

    store::Connection& store() { return store_; }
    const store::Preferences& preferences() const { return preferences_; }
    void adopt_preferences(store::Preferences preferences) { preferences_ = std::move(preferences); }
    Result<> reload_preferences();

    ShortcutKeeper& shortcut() { return shortcut_; }
    AppearanceSettings appearance() const { return appearance_; }
    // Writes the changed language and theme settings to the defaults.
    Result<> store_appearance(AppearanceSettings now);
    void apply_theme(ThemeSetting theme);
    // Starts the own executable with the option and ends this process; an error when it
    // could not be started (this process then goes on).
    Result<> relaunch(std::string_view option);
    void quit();

    // Stored with the instant; shown in the status line while the panel is open.
    void show_status_text(std::string text);
    // The hint line, when the panel is open.
    void show_hint_line();
    TextPair hint() const;

    bool panel_open() const;
    Result<> open_panel();
    void close_panel();
    Result<> toggle_panel();
    // Makes the panel key with the caret in the search field; nothing when it is closed.
    void focus_panel();
    void start_tick();

    void rebuild_status_menu();
    void wake_previews();
    const capture::RecognitionSender& recognition() const { return recognition_; }

    void set_pending_paste(output::PasteDriver* paste) { paste_ = paste; }
    bool drag_in_progress() const { return drag_in_progress_; }
    void set_drag_in_progress(bool dragging) { drag_in_progress_ = dragging; }

    // The application in front before the panel (or the settings window) opened.
    const std::optional<platform::FrontApp>& previous_application() const { return previous_application_; }
    void set_previous_application(std::optional<platform::FrontApp> app) { previous_application_ = std::move(app); }

    // The tab the settings window opens on next, once: the General tab unless the process came
    // back from a language change made on another.
    SettingsTab take_settings_tab() {
        return std::exchange(settings_tab_, std::nullopt).value_or(SettingsTab::General);
    }

    bool update_available() const { return update_available_; }
    const UpdaterSlot& updater() const { return updater_; }

    Clock& clock() { return *parts_.clock; }
    Timers& timers() { return *parts_.timers; }
    platform::Dialogs& dialogs() { return *parts_.dialogs; }
    Desktop& desktop() { return *parts_.desktop; }
    const AttachedWindows& windows() const { return windows_; }

    // A press of the global shortcut, from the hot-key service.
    void shortcut_pressed();
    // Shows an action's error: the status text, and an alert while the panel is closed.
    void report(const Error& error);

    void handle(const ControllerEvent& event) override;
    Result<> perform(ActionCode code) override;

private:
    Result<> launch();
    void register_shortcut();
    void start_retry();
    Result<> tick();
    Result<> open_history();
    Result<> clear_history();
    Result<> toggle_recording();
    Result<> check_for_updates();
    void update_session_over();
    bool paste_pending() const { return paste_ != nullptr && paste_->pending(); }
    bool just_shown() const;
    void await_first_focus();

    ControllerParts parts_;
    AttachedWindows windows_;
    EventPump pump_{*this};
    Dispatcher dispatcher_;

    store::Connection store_;
    store::Preferences preferences_;
    ShortcutKeeper shortcut_;
    AppearanceSettings appearance_;
    Channel<std::string>::Receiver* status_inbox_;
    capture::PreviewWakeUpSender preview_wake_up_;
    capture::RecognitionSender recognition_;
    bool resumed_after_paste_grant_;
    bool resumed_after_language_change_;
    bool login_item_launch_;
    std::optional<SettingsTab> settings_tab_;

    UpdaterSlot updater_;
    bool update_available_ = false;

    struct StatusText {
        std::string text;
        std::chrono::steady_clock::time_point set_at;
    };
    std::optional<StatusText> status_text_;
    std::chrono::steady_clock::time_point panel_shown_at_;
    // Whether the open panel has had the focus yet, and was seen on the screen before that.
    bool panel_was_key_ = false;
    bool panel_was_on_screen_ = false;
    std::chrono::steady_clock::time_point last_change_check_;
    std::int64_t store_change_counter_ = 0;

    std::unique_ptr<Timer> tick_timer_;
    std::unique_ptr<Timer> retry_timer_;
    output::PasteDriver* paste_ = nullptr;
    bool drag_in_progress_ = false;
    std::optional<platform::FrontApp> previous_application_;
};

}  // namespace quill::app
