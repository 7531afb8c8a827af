#include "app/controller.h"

#include <cstdlib>
#include <iostream>

#include "app/language.h"
#include "store/database.h"

#if QUILLSTACK_X11_DESKTOP
#include "app/recorder.h"
#include "platform/x11/ini_user_defaults.h"
#endif

namespace quill::app {

void choose_desktop_language() {
    Environment environment = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
    PreferredLocalization preferred = [&](std::span<const std::string_view> available) {
        return locale_preferred_localization(environment, available);
    };
#if QUILLSTACK_X11_DESKTOP
    if (auto file = platform::x11::defaults_file(environment)) {
        platform::x11::IniUserDefaults defaults(*file);
        choose_startup_language({defaults}, preferred);
        return;
    }
#endif
    set_language(interface_language(LanguageSetting::System, preferred));
}

Result<> start(const StartRequest& request) {
#if QUILLSTACK_X11_DESKTOP
    sigset_t stop_signals = block_stop_signals();
    choose_desktop_language();
    auto history = store::open_history(request.data_folder);
    if (!history) return fail(history.error());
    if (request.pasteboard_name) return fail(Error::plain("A named pasteboard is not available on this desktop"));

    // Until the panel shows them, status texts go to standard error.
    if (has_x11_display()) return record_clipboard(request.data_folder, *history, std::cerr, stop_signals);

    // Without a desktop there is no clipboard to record; the process still holds the history.
    std::cerr << "No X11 display (DISPLAY is not set): the clipboard is not recorded." << std::endl;
    wait_for_stop(stop_signals);
    return {};
#else
    (void)request;
    return fail(Error::plain("This build has no desktop backend"));
#endif
}

}  // namespace quill::app
