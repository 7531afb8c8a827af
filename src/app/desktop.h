#pragma once

#include <optional>
#include <string_view>

#include "app/language.h"
#include "core/error.h"
#include "platform/clipboard_reader.h"
#include "platform/windows.h"

namespace quill::app {

inline constexpr std::string_view kResumeAfterLanguageChange = "--resume-after-language-change";
inline constexpr std::string_view kResumeAfterPasteGrant = "--resume-after-paste-grant";

// What the controller asks of the desktop session it runs in.
class Desktop {
public:
    virtual ~Desktop() = default;

    // A modal window (a dialog, the settings window) is running its own loop.
    virtual bool modal_running() const = 0;
    // Ends the event loop once the current event has been handled.
    virtual void quit() = 0;
    // Starts the own executable with the one option, detached, then quits.
    virtual Result<> relaunch(std::string_view option) = 0;
    // Light, dark or the desktop's choice, at once for every window.
    virtual void apply_theme(ThemeSetting theme) = 0;
    // The application in front, unless it is this one.
    virtual std::optional<platform::FrontApp> front_app() = 0;
    // The window in front, unless it is one of this application's: the one to give the focus
    // back to after a window of ours took it.
    virtual std::optional<platform::AppWindow> front_window() = 0;
    // Gives the focus back to that window while this application holds it and the window
    // is still there.
    virtual void give_back_focus(const platform::AppWindow& window) = 0;
    // In the user's browser; false when nothing could open it.
    virtual bool open_url(std::string_view url) = 0;
};

}  // namespace quill::app
