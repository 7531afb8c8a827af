#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/error.h"
#include "platform/paste_access.h"
#include "platform/portal/portal_bus.h"
#include "platform/windows.h"
#include "platform/portal/portal_texts.h"

// Typing Ctrl+V through the RemoteDesktop portal (GNOME, KDE Plasma): a session with a keyboard
// device, which the desktop lets start only once the user agrees in its dialog. Where the portal
// can persist (version 2 of the interface, xdg-desktop-portal 1.17+), the grant comes back with a
// restore token that the next start hands in, so the user is asked once; before that, once per
// session.
namespace quill::platform::portal {

inline constexpr const char* kRemoteDesktopInterface = "org.freedesktop.portal.RemoteDesktop";

// How long the portal may take over the calls that ask nobody, and over the one whose dialog the
// user answers.
inline constexpr std::chrono::seconds kSetUpTimeout{10};
inline constexpr std::chrono::seconds kConsentTimeout{60};
// How long a paste waits for a session the desktop restores without asking.
inline constexpr std::chrono::milliseconds kRestoreWait{500};
// How long a key sent may go without the portal's return.
inline constexpr std::chrono::seconds kKeyTimeout{10};

// Keysyms and key states of NotifyKeyboardKeysym.
inline constexpr std::int32_t kKeysymControlL = 0xffe3;
inline constexpr std::int32_t kKeysymShiftL = 0xffe1;
inline constexpr std::int32_t kKeysymV = 0x0076;
inline constexpr std::uint32_t kKeyReleased = 0;
inline constexpr std::uint32_t kKeyPressed = 1;

// Where the restore token is kept between runs.
struct RestoreTokens {
    std::function<std::optional<std::string>()> load;
    std::function<void(const std::string&)> save;
};

class RemoteDesktop {
public:
    // A portal that cannot be reached gives an object that says so (consent Unavailable).
    static std::unique_ptr<RemoteDesktop> open(Clock& clock, RestoreTokens tokens);
    RemoteDesktop(std::unique_ptr<PortalBus> bus, Clock& clock, RestoreTokens tokens);
    ~RemoteDesktop();
    RemoteDesktop(const RemoteDesktop&) = delete;
    RemoteDesktop& operator=(const RemoteDesktop&) = delete;

    // Reads what the portal sent and gives up on an answer overdue, then tells the state.
    PasteConsent consent();
    bool persists() const { return version_ >= 2; }

    // Starts asking (the first paste, "Check Again"); a session there is goes first.
    void ask();
    // Ctrl+V or Ctrl+Shift+V on the session's keyboard. Asks when nobody has yet, and then
    // fails with the text that says so; waits briefly for a session restored without asking.
    // The keys go out in order without waiting for the portal's returns: a key it fails, or
    // does not return in time, ends the session, as consent() then tells.
    Result<> type_paste(bool shift);

    // The error of the last step that went wrong, for the log.
    const std::optional<Error>& last_error() const { return last_error_; }

private:
    enum class Step { None, Creating, Selecting, Starting };

    void advance();
    void begin_step(Step step);
    void fail_with(PasteConsent consent, std::optional<Error> error);
    void abandon_request();
    void drop_session();
    Result<> send_keysym(std::int32_t keysym, std::uint32_t state);
    void check_keys();

    std::unique_ptr<PortalBus> bus_;
    Clock& clock_;
    RestoreTokens tokens_;
    std::uint32_t version_ = 0;
    bool keyboard_offered_ = false;

    PasteConsent consent_ = PasteConsent::Unavailable;
    Step step_ = Step::None;
    std::unique_ptr<PortalRequest> request_;
    std::chrono::steady_clock::time_point deadline_{};
    std::string session_;
    std::string session_token_;  // of the CreateSession under way, whose session may come late
    SlotPtr closed_watch_;
    PortalBus::SignalHandler on_closed_;
    std::optional<Error> last_error_;

    // Keys sent whose return has not been read, and the first failure among those returned.
    std::vector<SlotPtr> keys_in_flight_;
    std::size_t keys_unanswered_ = 0;
    std::chrono::steady_clock::time_point keys_deadline_{};
    std::optional<Error> key_failure_;
    bool key_timed_out_ = false;
    PortalBus::ReplyHandler on_key_reply_;
};

// The consent as PasteAccess tells it.
class PortalPasteAccess final : public PasteAccess {
public:
    explicit PortalPasteAccess(RemoteDesktop& desktop) : desktop_(desktop) {}
    bool may_post_events() override { return desktop_.consent() == PasteConsent::Granted; }
    PasteConsent consent() override { return desktop_.consent(); }
    bool asks_consent() override { return true; }
    bool consent_persists() override {
        (void)desktop_.consent();
        return desktop_.persists();
    }
    void ask_again() override { desktop_.ask(); }

private:
    RemoteDesktop& desktop_;
};

class PortalKeyPoster final : public KeyPoster {
public:
    explicit PortalKeyPoster(RemoteDesktop& desktop) : desktop_(desktop) {}
    Result<> post_paste(bool shift) override { return desktop_.type_paste(shift); }
    Result<> post_shift_insert_into(const AppWindow&) override { return fail(texts::kNoShiftInsert); }

private:
    RemoteDesktop& desktop_;
};

}  // namespace quill::platform::portal
