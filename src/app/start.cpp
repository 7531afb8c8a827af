#include "app/start.h"

#include <iostream>

#include "app/language.h"
#include "app/recorder.h"
#include "store/database.h"

namespace quill::app {

void choose_desktop_language(platform::UserDefaults* user_defaults) {
    Environment environment = process_environment();
    PreferredLocalization preferred = [&](std::span<const std::string_view> available) {
        return locale_preferred_localization(environment, available);
    };
    if (user_defaults != nullptr) {
        choose_startup_language({*user_defaults}, preferred);
        return;
    }
    set_language(interface_language(LanguageSetting::System, preferred));
}

Result<> start(const StartRequest& request, const StartServices& desktop) {
    sigset_t stop_signals = block_stop_signals();
    choose_desktop_language(desktop.user_defaults);
    auto history = store::open_history(request.data_folder);
    if (!history) return fail(history.error());
    if (request.pasteboard_name) return fail(Error::plain("A named pasteboard is not available on this desktop"));

    // Until the panel shows them, status texts go to standard error.
    if (desktop.open_capture) {
        auto services = desktop.open_capture();
        if (!services) return fail(services.error());
        return record_clipboard(request.data_folder, *history, std::move(*services), std::cerr, stop_signals);
    }

    // Without a desktop there is no clipboard to record; the process still holds the history.
    std::cerr << "No X11 display (DISPLAY is not set): the clipboard is not recorded." << std::endl;
    wait_for_stop(stop_signals);
    return {};
}

}  // namespace quill::app
