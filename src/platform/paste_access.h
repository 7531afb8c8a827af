#pragma once

namespace quill::platform {

// The user's answer, where the desktop asks before a program may type into others (the
// RemoteDesktop portal of GNOME and KDE); XTest and the virtual keyboard ask nobody.
enum class PasteConsent {
    Granted,      // keys may be posted now
    NotAsked,     // the desktop will ask at the first paste
    Asking,       // its dialog waits for the user
    Refused,      // the user said no: copy only, until asked again
    NoAnswer,     // the desktop never answered: copy only, until asked again
    Unavailable,  // nothing here can post keys
};

// Whether this process may post synthetic keyboard events to other applications.
class PasteAccess {
public:
    virtual ~PasteAccess() = default;
    virtual bool may_post_events() = 0;

    // Where a consent is asked for, its state; elsewhere granted or unavailable.
    virtual PasteConsent consent() { return may_post_events() ? PasteConsent::Granted : PasteConsent::Unavailable; }
    // True where the desktop asks the user (so the texts speak of its dialog).
    virtual bool asks_consent() { return false; }
    // Whether a consent outlives this session; false where it is asked once per session.
    virtual bool consent_persists() { return true; }
    // Asks the desktop again ("Check Again"): its answer comes later, through consent().
    virtual void ask_again() {}

    // "Check Again" asks unless an answer is in or awaited: a portal that rejected a call may
    // take it now, and one that is not there says so again at once.
    bool may_ask_again() {
        PasteConsent now = consent();
        return now != PasteConsent::Granted && now != PasteConsent::Asking;
    }

    // A paste may be tried: keys may be posted, or the desktop asks at this paste.
    bool may_try_paste() {
        PasteConsent now = consent();
        return now == PasteConsent::Granted || now == PasteConsent::NotAsked;
    }
};

}  // namespace quill::platform
