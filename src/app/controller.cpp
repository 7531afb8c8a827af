/*
 * Handles the controller's events one at a time: an action code goes through the dispatcher to the
 * area that claimed it, and the controller's own codes come back to perform(). The shortcut and
 * the timers only post codes, so their work runs from the same queue as everything else. Errors
 * travel back as results to handle(), which reports them. launch() sets up the updater, shortcut
 * and menu before it picks the first window. While the panel is open or a paste is pending, a
 * repeating tick advances the paste, watches the focus and the store, and ages the status text.
 */
#include "app/controller.h"

#include "app/claims.h"

#include "app/alerts.h"
#include "app/hint_line.h"
#include "app/linux_texts.h"
#include "store/limits.h"
#include "store/state.h"

namespace quill::app {
namespace {

constexpr TextPair kQuillstack{"Quillstack", "Quillstack"};
constexpr TextPair kDragFailed{"Couldn’t prepare this clip for dragging.",
                               "Не вдалося підготувати запис для перетягування."};
constexpr TextPair kClearQuestion{"Clear history?", "Очистити історію?"};
constexpr TextPair kClearDetail{"Clips pinned to spaces will be kept.",
                                "Закріплені у просторах записи буде збережено."};
constexpr TextPair kUpdatesTitle{"Quillstack Updates", "Оновлення Quillstack"};
constexpr TextPair kReleasePageFailed{"Couldn’t open the release page in your browser.",
                                      "Не вдалося відкрити сторінку випуску у браузері."};


}  // namespace

// shortcut_ takes its factory from parts_, not from the parameter, which has been moved from by
// then. This relies on parts_ being declared before shortcut_ in the class, since members are
// initialized in declaration order.
Controller::Controller(ControllerParts parts, ControllerStart start)
    : parts_(std::move(parts)),
      store_(std::move(start.store)),
      preferences_(std::move(start.preferences)),
      shortcut_(start.shortcut, parts_.hot_keys),
      appearance_(start.appearance),
      status_inbox_(start.status_inbox),
      preview_wake_up_(std::move(start.preview_wake_up)),
      recognition_(std::move(start.recognition)),
      resumed_after_paste_grant_(start.resumed_after_paste_grant),
      resumed_after_language_change_(start.resumed_after_language_change),
      login_item_launch_(start.login_item_launch) {
    auto now = parts_.clock->monotonic();
    panel_shown_at_ = now;
    last_change_check_ = now;
    dispatcher_.claim(claims::kControllerClaim, *this);
    shortcut_.set_desktop(parts_.hot_key_desktop);
    // The callbacks are set here, while registration waits for launch() or a retry, so no outcome
    // can arrive before there is a callback to take it. They capture this.
    shortcut_.on_press = [this] { shortcut_pressed(); };
    shortcut_.on_registered = [this] {
        retry_timer_.reset();
        show_hint_line();
        if (windows_.guide != nullptr && windows_.guide->is_open()) windows_.guide->shortcut_changed();
    };
    // The retry posts a code every 4 seconds until on_registered drops the timer. A retry code
    // still queued at that moment does nothing, because register_shortcut() checks the state
    // first.
    shortcut_.on_unregistered = [this] { start_retry(); };
    // The desktop has decided (its user refused, or it never answered): asking it again every
    // few seconds would only bring its dialog back. A new binding in Settings asks again.
    shortcut_.on_refused = [this] {
        show_hint_line();
        if (windows_.guide != nullptr && windows_.guide->is_open()) windows_.guide->shortcut_changed();
    };
}

// dispatcher_ is a member and still alive in the destructor's body, so the claim from the
// constructor can be withdrawn here.
Controller::~Controller() { dispatcher_.remove(*this); }

// --- The event pump's handler.

void Controller::handle(const ControllerEvent& event) {
    switch (event.kind) {
        case ControllerEvent::Kind::Action:
            // A code claimed by the controller itself returns through perform(). Whichever area
            // answers, its error ends here and is shown once.
            if (auto done = dispatcher_.dispatch(event.code); !done) report(done.error());
            break;
        case ControllerEvent::Kind::DragFinished:
            // Ticks do nothing during a drag, so the flag is cleared whatever the outcome. A
            // copied clip closes the panel, a failure leaves it open with a text, and other
            // outcomes change nothing more.
            drag_in_progress_ = false;
            if (event.detail == static_cast<std::uint8_t>(DragOutcome::Copied)) close_panel();
            if (event.detail == static_cast<std::uint8_t>(DragOutcome::Failed))
                show_status_text(std::string(kDragFailed.get()));
            break;
        case ControllerEvent::Kind::CardContextClick:
            // The panel may have closed while the click waited in the queue, so its state is
            // checked now. The code is the card's tag: -3 gives ~(-3) = 2, the third card.
            if (panel_open() && event.click && is_card_click(event.code))
                if (auto done = windows_.panel->open_card_menu(card_index(event.code), *event.click); !done)
                    report(done.error());
            break;
        case ControllerEvent::Kind::SearchChanged:
            if (panel_open())
                if (auto done = windows_.panel->search(event.text); !done) report(done.error());
            break;
        case ControllerEvent::Kind::Stop: break;
    }
}

void Controller::report(const Error& error) {
    // The text is stored even while the panel is closed, so opening the panel within the next few
    // seconds shows it again after the alert.
    show_status_text(error.message());
    if (!panel_open()) inform(*parts_.dialogs, kQuillstack.get(), error.message());
}

Result<> Controller::perform(ActionCode code) {
    switch (code) {
        case action::kOpenHistory: return open_history();
        case action::kReopen:
            // open_history() would finish an open guide; a second launch brings it to the front
            // instead.
            if (windows_.guide != nullptr && windows_.guide->is_open()) return windows_.guide->show();
            return open_history();
        case action::kClearHistory: return clear_history();
        case action::kToggleRecording: return toggle_recording();
        case action::kQuit: quit(); return {};
        case action::kTick: return tick();
        case action::kRetryShortcut: register_shortcut(); return {};
        case action::kLaunch: return launch();
        case action::kUpdateShown:
            update_available_ = true;
            rebuild_status_menu();
            return {};
        case action::kUpdateSessionOver: update_session_over(); return {};
        case action::kCheckForUpdates: return check_for_updates();
        default: return {};
    }
}

void Controller::shortcut_pressed() {
    // The settings window and the dialogs swallow the shortcut; so does a running action.
    if (parts_.desktop->modal_running() || busy()) return;
    post_action(action::kOpenHistory);
}

// --- Launch and the shortcut.

Result<> Controller::launch() {
    // The updater comes first because the status menu built below shows whether there is one.
    if (parts_.set_up_updater) updater_ = parts_.set_up_updater();
    register_shortcut();
    rebuild_status_menu();
    // A launch at login opens no window; the shortcut and the status menu are already in place.
    if (login_item_launch_) return {};
    // The tab is set before the settings action is posted, since take_settings_tab() hands it out
    // once and then falls back to General.
    if (resumed_after_language_change_) {
        // Back where the language was chosen.
        settings_tab_ = SettingsTab::Appearance;
        post_action(action::kSettings);
        return {};
    }

    // The offer's error is shown like an action's; the launch goes on.
    if (windows_.import != nullptr) {
        if (auto offered = windows_.import->offer(); !offered) report(offered.error());
        // Reloaded even after a failed offer, so that copy_only below is judged by what the store
        // holds now.
        if (auto reloaded = reload_preferences(); !reloaded) report(reloaded.error());
    }

    auto progress = store::read_guide_progress(store_);
    if (!progress) return fail(progress.error());
    bool may_post = parts_.paste_access != nullptr && parts_.paste_access->may_post_events();
    // Without a guide window the panel opens in its place, so each branch below ends in a window
    // where there is one.
    auto show_guide = [&]() -> Result<> {
        if (windows_.guide == nullptr) return open_panel();
        if (auto shown = windows_.guide->show(); !shown) return shown;
        if (resumed_after_paste_grant_) return windows_.guide->continue_after_paste_grant();
        return {};
    };
    // Progress 3 shows the guide only if the application may not post events and copy-only is off.
    // With copy_only set, the same progress opens the panel. Values not listed open the panel too.
    switch (*progress) {
        case 0:
        case 1: return show_guide();
        case 3:
            if (may_post || preferences_.copy_only) return open_panel();
            return show_guide();
        default: return open_panel();
    }
}

void Controller::register_shortcut() {
    // on_registered stops the retry timer, on_unregistered starts it; a binding the desktop is
    // still answering for is left to its answer.
    if (!shortcut_.registered() && !shortcut_.waiting()) shortcut_.register_in_force();
}

void Controller::start_retry() {
    // A running timer is kept: repeated failures neither stack timers nor push the next attempt
    // back.
    if (!retry_timer_)
        retry_timer_ = parts_.timers->start_repeating(kRetryInterval, kRetryTolerance,
                                                      [this] { post_action(action::kRetryShortcut); });
}

// --- The panel.

bool Controller::panel_open() const { return windows_.panel != nullptr && windows_.panel->is_open(); }

// The limit is inclusive: 450 ms after panel_shown_at_ still counts, 451 ms does not.
bool Controller::just_shown() const { return parts_.clock->monotonic() - panel_shown_at_ <= kJustShown; }

Result<> Controller::open_history() {
    // The guide must finish before the panel may open; if that fails, the guide's error is
    // returned and the panel is left as it is. Unlike at launch, a failed import offer also stops
    // here.
    if (windows_.guide != nullptr && windows_.guide->is_open())
        if (auto finished = windows_.guide->finish(); !finished) return finished;
    if (windows_.import != nullptr) {
        auto offered = windows_.import->offer();
        if (!offered) return offered;
        if (auto reloaded = reload_preferences(); !reloaded) return reloaded;
    }
    return toggle_panel();
}

Result<> Controller::toggle_panel() {
    if (panel_open()) {
        close_panel();
        return {};
    }
    return open_panel();
}

Result<> Controller::open_panel() {
    if (windows_.panel == nullptr) return {};
    // An open panel keeps its list and selection; focusing it only restarts the grace period.
    if (panel_open()) {
        focus_panel();
        return {};
    }
    if (paste_ != nullptr) paste_->cancel();
    // Asked before the panel opens, because afterwards the panel itself could be in front.
    previous_application_ = parts_.desktop->front_app();
    if (auto opened = windows_.panel->open(preferences_.panel_at_bottom ? PanelEdge::Bottom : PanelEdge::Top); !opened)
        return opened;
    // Read after open(), so the time spent building the window does not use up the grace period.
    auto now = parts_.clock->monotonic();
    panel_shown_at_ = now;
    // Starting values for await_first_focus(): a panel that already has the focus needs no
    // waiting, and one already on the screen gets no second focus request.
    panel_was_key_ = windows_.panel->is_key();
    panel_was_on_screen_ = windows_.panel->on_screen();
    // The baseline for the tick's change check. Without it later changes could not be told apart,
    // so the panel is closed again and the error returned.
    auto version = store::data_version(store_);
    if (!version) {
        windows_.panel->close();
        return fail(version.error());
    }
    store_change_counter_ = *version;
    last_change_check_ = now;
    // The hint goes in first; a recent status text then replaces it.
    show_hint_line();
    // A text set less than 9 whole seconds ago comes back.
    if (status_text_ && std::chrono::duration_cast<std::chrono::seconds>(now - status_text_->set_at).count() <= 8)
        windows_.panel->set_status_line(status_text_->text);
    start_tick();
    return {};
}

void Controller::close_panel() {
    if (windows_.panel != nullptr) windows_.panel->close();
    // A pending paste is advanced by the same timer, so the timer outlives the panel until the
    // paste is done. tick() then calls this again to drop it.
    if (!paste_pending()) tick_timer_.reset();
}

void Controller::focus_panel() {
    if (!panel_open()) return;
    windows_.panel->focus();
    // Restarts the grace period, since the window system may grant the focus only later.
    panel_shown_at_ = parts_.clock->monotonic();
}

void Controller::start_tick() {
    // The panel and a pending paste share one timer, so a second call must not start another.
    if (tick_timer_) return;
    tick_timer_ = parts_.timers->start_repeating(kTickInterval, kTickTolerance, [this] { post_action(action::kTick); });
}

// The window system maps and focuses a new panel some time after it was built, and on a fresh
// session its first paint alone may outlast the grace period: until the panel has had the
// focus, the grace period starts once it is on the screen, and the focus is asked for again
// then, since a request made before the window manager knew the window is lost.
void Controller::await_first_focus() {
    if (panel_was_key_ || !panel_open()) return;
    if (windows_.panel->is_key()) {
        panel_was_key_ = true;
        return;
    }
    if (!windows_.panel->on_screen()) {
        // Moved forward at each tick until the panel is visible. If it appears after 700 ms, the
        // last restart is then, and the panel has until 1150 ms to get the focus before tick()
        // closes it.
        panel_shown_at_ = parts_.clock->monotonic();
        return;
    }
    // Runs once per opening; repeating it would restart the grace period at every tick and keep an
    // unfocused panel open forever.
    if (!panel_was_on_screen_) {
        panel_was_on_screen_ = true;
        focus_panel();
    }
}

Result<> Controller::tick() {
    // A drag takes the focus elsewhere without meaning that the panel should close; a pending
    // paste waits as well.
    if (drag_in_progress_) return {};
    if (paste_pending()) paste_->advance();
    // Must come before the test below, because it may move panel_shown_at_, which just_shown()
    // reads.
    await_first_focus();
    if (panel_open() && (windows_.panel->is_key() || just_shown())) {
        auto now = parts_.clock->monotonic();
        // With ticks 100 ms apart, the limit of 350 ms is first exceeded at the fourth, so the
        // store is read about every 400 ms. The time is noted before the read, so a failing read
        // keeps the same pace.
        if (now - last_change_check_ > kChangeCheckInterval) {
            last_change_check_ = now;
            auto version = store::data_version(store_);
            if (!version) return fail(version.error());
            if (*version != store_change_counter_) {
                // Taken over before the refresh, so a failed refresh is reported once and not at
                // every check.
                store_change_counter_ = *version;
                if (auto refilled = windows_.panel->refresh_sources(); !refilled) return refilled;
                if (auto reloaded = windows_.panel->reload(ListReload::KeepingSelection); !reloaded) return reloaded;
            }
        }
        // Waiting texts are all taken at once; each replaces the one before, so the last stays in
        // the line.
        if (status_inbox_ != nullptr)
            while (auto text = status_inbox_->try_receive()) show_status_text(std::move(*text));
        if (status_text_ && now - status_text_->set_at > kStatusTextLifetime) {
            status_text_.reset();
            show_hint_line();
        }
        windows_.panel->refresh_visible();
        return {};
    }
    // The panel has lost the focus and its grace period is over, so it closes.
    if (panel_open()) {
        close_panel();
        return {};
    }
    // Asked again because advance() above may have completed the paste. While it is pending the
    // ticks must go on; otherwise close_panel() stops the timer.
    if (paste_pending()) return {};
    close_panel();
    return {};
}

// --- Status texts.

void Controller::show_status_text(std::string text) {
    status_text_ = StatusText{std::move(text), parts_.clock->monotonic()};
    if (panel_open()) windows_.panel->set_status_line(status_text_->text);
}

TextPair Controller::hint() const {
    HintConditions conditions;
    conditions.recording_paused = preferences_.recording_paused;
    conditions.clipboard_denied = parts_.clipboard_denied && parts_.clipboard_denied();
    // Where the compositor binds the key, or the desktop is still answering, nothing here is missing.
    conditions.shortcut_registered = shortcut_.registered() || shortcut_.waiting() ||
                                     shortcut_.route() == platform::HotKeyDesktop::Route::Compositor;
    conditions.copy_only = preferences_.copy_only;
    // A desktop that asks at the first paste is no reason for the guide's hint.
    conditions.may_post_events = parts_.paste_access != nullptr && parts_.paste_access->may_try_paste();
    return hint_line(conditions);
}

void Controller::show_hint_line() {
    if (panel_open()) windows_.panel->set_status_line(hint().get());
}

// --- The status menu's own actions.

void Controller::rebuild_status_menu() {
    if (parts_.status_item == nullptr) return;
    StatusMenuState state;
    state.shortcut = display_binding_linux(shortcut_.binding());
    state.recording_paused = preferences_.recording_paused;
    // A slot holding the text of a failed setup counts as present, so the menu still leads to
    // check_for_updates(), which shows that text.
    state.updater_present = !std::holds_alternative<std::monostate>(updater_);
    state.update_available = update_available_;
    parts_.status_item->show(build_status_menu(state));
}

Result<> Controller::clear_history() {
    if (!confirm(*parts_.dialogs, kClearQuestion.get(), kClearDetail.get())) return {};
    if (auto cleared = store::clear_history(store_); !cleared) return fail(cleared.error());
    // The selected clip may be among those deleted, so the list starts afresh instead of keeping
    // the selection.
    if (panel_open()) return windows_.panel->reload(ListReload::FromStart);
    return {};
}

Result<> Controller::toggle_recording() {
    // Works on a copy that replaces preferences_ only after the commit. A failed save leaves the
    // setting, the menu and the hint as they were.
    store::Preferences changed = preferences_;
    changed.recording_paused = !changed.recording_paused;
    auto saving = store::save_settings(store_, changed, std::nullopt, *parts_.clock);
    if (!saving) return fail(saving.error());
    if (auto committed = saving->commit(); !committed) return committed;
    wake_previews();
    preferences_ = std::move(changed);
    rebuild_status_menu();
    show_hint_line();
    return {};
}

void Controller::wake_previews() {
    // The wake-up carries no data and its failure is ignored, so it cannot make the caller's
    // action fail.
    if (preview_wake_up_) (void)preview_wake_up_.try_send(capture::PreviewWakeUp{});
}

Result<> Controller::reload_preferences() {
    auto loaded = store::load_preferences(store_);
    if (!loaded) return fail(loaded.error());
    preferences_ = std::move(*loaded);
    return {};
}

// --- Updates.

Result<> Controller::check_for_updates() {
    if (const auto* error = std::get_if<Text>(&updater_)) {
        inform(*parts_.dialogs, kUpdatesTitle.get(), error->get());
        return {};
    }
    auto* const* updater = std::get_if<Updater*>(&updater_);
    if (updater == nullptr || *updater == nullptr) return {};
    // Both must hold: the flag raised by kUpdateShown and a release still on offer. Otherwise a
    // new check starts instead of the release page opening.
    if (auto release = (*updater)->available(); update_available_ && release) {
        if (!parts_.desktop->open_url(release->page)) return fail(kReleasePageFailed);
        return {};
    }
    (*updater)->check(true);
    return {};
}

void Controller::update_session_over() {
    auto* const* updater = std::get_if<Updater*>(&updater_);
    if (updater == nullptr || *updater == nullptr) {
        update_available_ = false;
        rebuild_status_menu();
        return;
    }
    // A check that found the update keeps the item and badge; the design's flag follows what is on offer.
    update_available_ = (*updater)->available().has_value();
    // Rebuilt before the notice, so the menu is already up to date when the dialog appears.
    rebuild_status_menu();
    if (auto notice = (*updater)->take_notice()) inform(*parts_.dialogs, kUpdatesTitle.get(), notice->get());
}

// --- Appearance and the process.

Result<> Controller::store_appearance(AppearanceSettings now) {
    if (parts_.defaults == nullptr) return {};
    // Gets the old settings beside the new ones. appearance_ changes only after a successful
    // write, so a later attempt still compares with what was last stored.
    if (auto written = write_appearance({*parts_.defaults}, now, appearance_); !written) return written;
    appearance_ = now;
    return {};
}

void Controller::apply_theme(ThemeSetting theme) { parts_.desktop->apply_theme(theme); }

Result<> Controller::relaunch(std::string_view option) { return parts_.desktop->relaunch(option); }

void Controller::quit() { parts_.desktop->quit(); }

}  // namespace quill::app
