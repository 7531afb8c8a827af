/*
 * Brings the application up in order and tears it down in reverse. `start` opens the session and
 * the history, then either records without a desktop or loads the settings, starts the capture and
 * hands everything to a controller that runs until the application quits. Each step returns its
 * error at once, and the capture threads start only after the settings have loaded and the limits
 * are applied. The controller borrows from the session and the pipeline, so both must outlive it.
 */
#include "app/start.h"

#include <iostream>

#include "app/language.h"
#include "app/recorder.h"
#include "shortcut/stored_binding.h"
#include "store/database.h"
#include "store/limits.h"

namespace quill::app {

AppearanceSettings choose_desktop_language(platform::UserDefaults* user_defaults) {
    Environment environment = process_environment();
    // `preferred` refers to the local `environment`, so it must not be kept beyond this call.
    PreferredLocalization preferred = [&](std::span<const std::string_view> available) {
        return locale_preferred_localization(environment, available);
    };
    if (user_defaults != nullptr) return choose_startup_language({*user_defaults}, preferred);
    // Without a defaults file there is no stored choice: the system's language is used and the
    // default appearance returned.
    set_language(interface_language(LanguageSetting::System, preferred));
    return {};
}

namespace {

// Without a desktop session: the clipboard is recorded when it can be, with the status texts
// on standard error, until a stop signal.
Result<> run_headless(const StartRequest& request, const StartServices& services, store::Connection& history,
                      const sigset_t& stop_signals) {
    // An absent `open_capture` is no failure here: the process says so and waits for a stop
    // signal. One that is present but fails ends the start with its error.
    if (services.open_capture) {
        auto capture = services.open_capture();
        if (!capture) return fail(capture.error());
        return record_clipboard(request.data_folder, history, std::move(*capture), std::cerr, stop_signals);
    }
    std::cerr << "No desktop session (neither WAYLAND_DISPLAY nor DISPLAY): the clipboard is not recorded." << std::endl;
    wait_for_stop(stop_signals);
    return {};
}

}  // namespace

Result<> start(const StartRequest& request, const StartServices& services) {
    // Before any thread starts, so that every thread has them blocked and the main thread alone
    // takes them; let go when the start ends, so that the alert of a failed one ends on SIGTERM.
    StopSignals stop_signals;
    AppearanceSettings appearance = choose_desktop_language(services.user_defaults);
    // Refused for any given name, before a session or the history is opened.
    if (request.clipboard_name) return fail(Error::plain("A named clipboard is not available on this desktop"));

    // Declared ahead of the pipeline and the controller, so that it is destroyed after them.
    std::unique_ptr<Session> session;
    if (services.open_session) {
        auto opened = services.open_session(request);
        if (!opened) return fail(opened.error());
        session = std::move(*opened);
        session->desktop().apply_theme(appearance.theme);
    }

    auto history = store::open_history(request.data_folder);
    if (!history) return fail(history.error());
    // Branches off before the pruning below, since `record_clipboard` prunes on its own.
    if (!session) return run_headless(request, services, *history, stop_signals.set());

    auto preferences = store::load_preferences(*history);
    if (!preferences) return fail(preferences.error());
    auto binding = shortcut::load_shortcut(*history);
    if (!binding) return fail(binding.error());
    if (auto pruned = store::prune(*history, *preferences, system_clock().now_ms()); !pruned)
        return fail(pruned.error());

    // With a desktop session a missing capture is an error, unlike in `run_headless`.
    if (!services.open_capture) return fail(TextPair{"The desktop’s clipboard cannot be reached.", "Буфер обміну стільниці недоступний."});
    auto capture = services.open_capture();
    if (!capture) return fail(capture.error());
    auto pipeline = start_capture(request.data_folder, std::move(*capture));
    if (!pipeline) return fail(pipeline.error());

    {
        // The inner block destroys the controller before the pipeline is stopped, while the status
        // inbox it points to still exists.
        ControllerParts parts;
        parts.clock = &system_clock();
        parts.timers = &session->timers();
        parts.desktop = &session->desktop();
        parts.dialogs = &session->dialogs();
        parts.status_item = &session->status_item();
        parts.paste_access = services.paste_access;
        parts.defaults = services.user_defaults;
        parts.hot_keys = session->hot_keys();
        parts.hot_key_desktop = session->hot_key_desktop();

        // The history connection and the preferences move into the controller here, so neither may
        // be used through the old names afterwards.
        ControllerStart start{std::move(*history), std::move(*preferences)};
        start.shortcut = *binding;
        start.appearance = appearance;
        start.status_inbox = &(*pipeline)->status();
        start.preview_wake_up = (*pipeline)->preview_wake_up();
        start.recognition = (*pipeline)->recognition();
        start.resumed_after_paste_grant = request.resumed_after_paste_grant;
        start.resumed_after_language_change = request.resumed_after_language_change;
        start.login_item_launch = request.login_item_launch;

        Controller controller(std::move(parts), std::move(start));
        Session* running = session.get();
        // Set before `run`, whose first event is the launch. The reference to `controller` holds
        // because the controller itself keeps the function.
        controller.set_updater_setup([running, &controller] { return running->set_up_updater(controller); });
        controller.attach(session->attach(controller));
        // Blocks until the application quits; only then does the controller go and the capture
        // stop.
        session->run(controller);
    }
    // What the capture already has is saved before the process ends.
    (*pipeline)->stop();
    return {};
}

}  // namespace quill::app
