#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/error.h"
#include "platform/paste_access.h"
#include "platform/paste_probe.h"
#include "store/sqlite.h"

// The getting-started guide's rules: which state it shows, its texts, the progress it
// stores, and the probe that notices a grant while it waits.
namespace quill::guide {

// The stored progress (onboarding.progress).
namespace progress {
inline constexpr int kNotDealtWith = 0;
// The user asked for auto-paste; the request is under way.
inline constexpr int kRequested = 1;
// Closed before the permission step while auto-paste was unavailable.
inline constexpr int kClosedEarly = 2;
// Auto-paste is available (and copy-only mode off).
inline constexpr int kAvailable = 3;
// Closed at the permission step without auto-paste.
inline constexpr int kClosedAtPermission = 4;
}  // namespace progress

enum class GuideState : int { Granted = 0, CopyOnly = 1, NotRequested = 2, Requested = 3 };

GuideState guide_state(bool copy_only, bool may_post_events, int stored_progress);

struct GuideLook {
    std::string heading;
    std::string explanation;
    std::string main_button;
    bool set_up_later = false;
    std::string steps;
};

// Where the desktop asks the user before a program may type: its answer so far.
struct DesktopConsent {
    platform::PasteConsent state = platform::PasteConsent::NotAsked;
    bool persists = true;
};

// `shortcut` is the global shortcut's display text, nothing while it is not registered.
GuideLook guide_look(GuideState state, const std::optional<std::string>& shortcut, bool access_granted,
                     std::optional<DesktopConsent> consent = std::nullopt);

struct GuideServices {
    store::Connection& history;
    platform::PasteAccess& paste;
    platform::PasteProbes& probes;
    Clock& clock;
};

// What the controller does after a guide event.
enum class GuideEffect { None, Close, Relaunch };

inline constexpr std::chrono::seconds kFirstProbeDelay{3};
inline constexpr std::chrono::seconds kProbeSoon{6};
inline constexpr std::chrono::seconds kProbeLater{30};
inline constexpr std::chrono::seconds kGuideProbeDeadline{3};
inline constexpr std::chrono::milliseconds kGuideTickInterval{1000};
inline constexpr std::chrono::milliseconds kGuideTickTolerance{150};

// The guide while its window is open.
class GuideSession {
public:
    // Reads the stored progress; its failure is the action's error.
    static Result<std::unique_ptr<GuideSession>> open(GuideServices services, bool copy_only);

    GuideState state() const { return state_; }
    bool access_granted() const { return access_granted_; }
    // The 1-second guide tick runs while the guide waits for auto-paste.
    bool wants_timer() const { return timer_wanted_; }
    bool on_permission_step() const { return step_ == Step::Permission; }
    // Where the desktop asks the user (the portal), its answer so far.
    std::optional<DesktopConsent> consent() const;

    // The main button.
    Result<GuideEffect> advance(bool copy_only);
    // `app_frontmost`: this application is the one in front, so a grant is likely soon.
    Result<GuideEffect> tick(bool copy_only, bool app_frontmost);
    // Opened again after the relaunch that a grant asked for: goes straight to noticing it.
    Result<GuideEffect> continue_after_grant(bool copy_only);
    // "Set Up Later", closing the window, or the first paste: stores how far the user got.
    Result<> finish(bool copy_only);

private:
    enum class Step { Opening, Permission };

    explicit GuideSession(GuideServices services) : services_(services) {}
    Result<GuideEffect> request_auto_paste(bool copy_only, bool app_frontmost);
    bool available(bool copy_only) { return !copy_only && services_.paste.may_post_events(); }
    // Asks the desktop again where it asks and has no yes: the button that asks, Check Again.
    void ask_desktop();

    GuideServices services_;
    GuideState state_ = GuideState::NotRequested;
    Step step_ = Step::Opening;
    bool access_granted_ = false;
    bool timer_wanted_ = false;
    bool relaunching_ = false;
    std::unique_ptr<platform::PasteProbe> probe_;
    std::chrono::steady_clock::time_point probe_deadline_{};
    std::chrono::steady_clock::time_point next_probe_{};
};

}  // namespace quill::guide
