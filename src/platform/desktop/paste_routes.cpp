/*
 * Settles on one way of typing the paste keys when a SessionPaste is built, then routes each paste
 * by its target window. The constructor leaves at most one of the virtual keyboard and the portal
 * connection set; with neither, XTest carries everything. Consent questions go to the access
 * object of that same choice. Posters made from a SessionPaste hold a reference to it, so they
 * type through the connection its consent was given for. Separately, a window system can be
 * wrapped so that it admits to missing windows in a Wayland session.
 */
#include "platform/desktop/paste_routes.h"

#include <optional>
#include <string>

#include "core/clock.h"
#include "platform/portal/remote_desktop.h"
#include "platform/wayland/virtual_keyboard.h"
#include "platform/wayland/wayland_display.h"
#include "platform/x11/xtest_key_poster.h"
#include "platform/x11/xtest_paste_access.h"
#include "platform/wayland/wayland_texts.h"

namespace quill::platform::desktop {

class SessionPaste final : public PasteAccess {
public:
    explicit SessionPaste(UserDefaults* defaults) {
        const wayland::Offered* offered = wayland::wayland_session();
        if (offered == nullptr) return;  // X11: XTest for everything
        // The window system names Wayland toplevels where the compositor lists them with their
        // state (wlroots); elsewhere a Wayland window is one it cannot see.
        toplevels_ = offered->wlr_toplevels;
        // A keyboard that fails to open leaves keyboard_ empty, and the portal is tried next.
        if (offered->virtual_keyboard)
            if (auto keyboard = wayland::VirtualKeyboard::open()) keyboard_ = std::move(*keyboard);
        // Returning here keeps keyboard_ and remote_ from both being set, which main() and
        // post_into() rely on to agree.
        if (keyboard_) return;
        portal::RestoreTokens tokens;
        // The callbacks keep the raw pointer, so `defaults` must outlive the portal connection.
        // With null both stay unset and no token is kept in the defaults.
        if (defaults != nullptr) {
            tokens.load = [defaults] { return defaults->string(kRemoteDesktopTokenKey); };
            tokens.save = [defaults](const std::string& token) {
                if (token.empty())
                    (void)defaults->remove(kRemoteDesktopTokenKey);
                else
                    (void)defaults->set(kRemoteDesktopTokenKey, token);
            };
        }
        remote_ = portal::RemoteDesktop::open(system_clock(), std::move(tokens));
        // Without a usable portal the connection is dropped, so that main() and post_into() fall
        // through to XTest.
        if (remote_->consent() == PasteConsent::Unavailable) remote_.reset();
    }

    bool may_post_events() override { return main().may_post_events(); }
    PasteConsent consent() override { return main().consent(); }
    bool asks_consent() override { return main().asks_consent(); }
    bool consent_persists() override { return main().consent_persists(); }
    void ask_again() override { main().ask_again(); }

    // With toplevels_ false, window 42 goes to XTest and window 0 to the keyboard or the portal;
    // with toplevels_ true, both go to the keyboard or the portal. XTest is also the last resort
    // when neither of those is there.
    Result<> post_into(const AppWindow& target, bool shift) {
        // An X11 window (through Xwayland where the session is Wayland) takes XTest, except where
        // the window system names toplevels, whose windows may be either: the seat's keyboard
        // reaches both.
        bool x11_window = target.window != 0 && !toplevels_;
        if (keyboard_ && !x11_window) return keyboard_->type_paste(shift);
        if (remote_ && !x11_window) return remote_->type_paste(shift);
        return xtest_.post_paste(shift);
    }

    // xterm is an X11 client, through Xwayland where the session is Wayland.
    Result<> post_shift_insert_into(const AppWindow& target) {
        // Window 0 means no X11 window is known, so there is nothing for XTest to aim at.
        if (target.window == 0) return fail(wayland::texts::kNoShiftInsert);
        return xtest_.post_shift_insert_into(target);
    }

private:
    // Tests in the same order as post_into(), so consent is asked of the way that a paste without
    // an X11 target takes. The wrapper is made on the first call and kept, because callers get a
    // reference to it.
    PasteAccess& main() {
        if (keyboard_) {
            if (!keyboard_access_) keyboard_access_ = std::make_unique<wayland::VirtualKeyboardPasteAccess>(keyboard_.get());
            return *keyboard_access_;
        }
        if (remote_) {
            if (!portal_access_) portal_access_ = std::make_unique<portal::PortalPasteAccess>(*remote_);
            return *portal_access_;
        }
        return xtest_access_;
    }

    bool toplevels_ = false;
    std::unique_ptr<wayland::VirtualKeyboard> keyboard_;
    std::unique_ptr<portal::RemoteDesktop> remote_;
    x11::XTestKeyPoster xtest_;
    x11::XTestPasteAccess xtest_access_;
    // Both wrappers refer to keyboard_ or remote_. Members are destroyed in reverse order, so
    // these must stay declared after them.
    std::unique_ptr<PasteAccess> keyboard_access_;
    std::unique_ptr<PasteAccess> portal_access_;
};

namespace {

class SessionPoster final : public KeyPoster {
public:
    explicit SessionPoster(SessionPaste& paste) : paste_(paste) {}
    // Without a target: the way a Wayland window would take.
    Result<> post_paste(bool shift) override { return paste_.post_into(AppWindow{}, shift); }
    Result<> post_paste_into(const AppWindow& target, bool shift) override { return paste_.post_into(target, shift); }
    Result<> post_shift_insert_into(const AppWindow& target) override { return paste_.post_shift_insert_into(target); }

private:
    // Not owned: the SessionPaste must outlive each poster made from it.
    SessionPaste& paste_;
};

class XwaylandWindowSystem final : public WindowSystem {
public:
    explicit XwaylandWindowSystem(std::unique_ptr<WindowSystem> inner) : inner_(std::move(inner)) {}
    std::optional<AppWindow> active_window() override { return inner_->active_window(); }
    bool is_alive(const AppWindow& window) override { return inner_->is_alive(window); }
    Result<> activate(const AppWindow& window) override { return inner_->activate(window); }
    // Tells callers that an empty active_window() may still mean a Wayland window is in front.
    bool sees_every_window() override { return false; }
    bool compositing() override { return inner_->compositing(); }
    void keep_off_taskbar(std::uint64_t window) override { inner_->keep_off_taskbar(window); }

private:
    std::unique_ptr<WindowSystem> inner_;
};

}  // namespace

std::unique_ptr<WindowSystem> through_xwayland(std::unique_ptr<WindowSystem> x11_windows) {
    if (wayland::wayland_session() == nullptr) return x11_windows;
    return std::make_unique<XwaylandWindowSystem>(std::move(x11_windows));
}

std::unique_ptr<PasteAccess> open_session_paste(UserDefaults* defaults) {
    return std::make_unique<SessionPaste>(defaults);
}

std::unique_ptr<KeyPoster> open_session_poster(PasteAccess& access) {
    // The cast tells whether `access` is a SessionPaste. For another kind the poster keeps no
    // reference to it.
    if (auto* session = dynamic_cast<SessionPaste*>(&access)) return std::make_unique<SessionPoster>(*session);
    return std::make_unique<x11::XTestKeyPoster>();
}

}  // namespace quill::platform::desktop
