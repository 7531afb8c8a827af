/*
 * Decides what the paste guide shows and carries it from the first request to the grant.
 * guide_state() sorts the situation into one of four states and guide_look() turns a state into
 * texts and buttons. GuideSession keeps the state between calls: open() reads the stored progress,
 * advance() answers the main button, tick() looks for the grant, and finish() stores how the guide
 * ended. tick() and advance() do not close or relaunch anything themselves but return a
 * GuideEffect for the caller to carry out.
 */
#include "guide/guide.h"

#include "guide/guide_texts.h"
#include "store/state.h"

namespace quill::guide {

// The order matters: copy-only mode hides a grant, and a grant outweighs the stored progress.
// Stored progress of kAvailable without the permission gives NotRequested, so a permission that
// was taken away is asked for anew.
GuideState guide_state(bool copy_only, bool may_post_events, int stored_progress) {
    if (copy_only) return GuideState::CopyOnly;
    if (may_post_events) return GuideState::Granted;
    if (stored_progress == progress::kRequested || stored_progress == progress::kClosedAtPermission)
        return GuideState::Requested;
    return GuideState::NotRequested;
}

namespace {

void consent_look(GuideLook& look, GuideState state, const DesktopConsent& consent) {
    using platform::PasteConsent;
    // Only heading and explanation change here; the button keeps what guide_look() set before the
    // call.
    if (consent.state == PasteConsent::Unavailable) {
        look.heading = texts::kNoWayHeading.get();
        look.explanation = texts::kNoWayExplanation.get();
        return;
    }
    look.heading = texts::kConsentHeading.get();
    look.explanation = consent.persists ? texts::kConsentApprovalOnce.get() : texts::kConsentApprovalEachSession.get();
    // The state has one value, so at most one note is set. In other states it stays empty and the
    // explanation stands alone.
    std::string_view note;
    if (consent.state == PasteConsent::Asking) note = texts::kConsentAsking.get();
    if (consent.state == PasteConsent::Refused) note = texts::kConsentRefused.get();
    if (consent.state == PasteConsent::NoAnswer) note = texts::kConsentNoAnswer.get();
    if (!note.empty()) look.explanation = std::string(note) + "\n\n" + look.explanation;
    look.main_button = state == GuideState::Requested ? texts::kCheckAgain.get() : texts::kAllowAutoPaste.get();
}

}  // namespace

GuideLook guide_look(GuideState state, const std::optional<std::string>& shortcut, bool access_granted,
                     std::optional<DesktopConsent> consent) {
    GuideLook look;
    bool waiting = state == GuideState::NotRequested || state == GuideState::Requested;
    switch (state) {
        case GuideState::CopyOnly:
            look.heading = texts::kCopyOnlyHeading.get();
            look.explanation = texts::kCopyOnlyExplanation.get();
            look.main_button = texts::kDone.get();
            break;
        case GuideState::Granted:
            look.heading = texts::kGrantedHeading.get();
            look.explanation = texts::kGrantedExplanation.get();
            look.main_button = texts::kDone.get();
            break;
        case GuideState::Requested:
        case GuideState::NotRequested:
            look.heading = texts::kPermissionHeading.get();
            look.explanation = texts::kApproval.get();
            look.main_button = state == GuideState::Requested ? texts::kCheckAgain.get() : texts::kCheckAutoPaste.get();
            // Runs after the general permission texts are in place, because it replaces only some
            // of them.
            if (consent) consent_look(look, state, *consent);
            break;
    }
    // Comes after the switch so that it replaces the explanation of whichever state was chosen;
    // heading and button stay.
    if (access_granted) look.explanation = texts::kAccessGranted.get();
    look.set_up_later = waiting;

    // An owned string, since the filled template is a temporary that a view would outlive.
    std::string open =
        shortcut ? fill(texts::kPressShortcut.get(), {*shortcut}) : std::string(texts::kChooseOpenHistory.get());
    std::string_view pick =
        state == GuideState::CopyOnly ? texts::kReturnThenPaste.get() : texts::kReturnOrDoubleClick.get();
    std::string_view hint = waiting ? texts::kUntilGranted.get() : texts::kSearchHint.get();
    look.steps = fill(texts::kSteps.get(), {open, pick, hint});
    return look;
}

Result<std::unique_ptr<GuideSession>> GuideSession::open(GuideServices services, bool copy_only) {
    auto stored = store::read_guide_progress(services.history);
    if (!stored) return fail(stored.error());
    std::unique_ptr<GuideSession> session(new GuideSession(services));
    // The permission is read afresh at each opening; the stored progress decides only when neither
    // copy-only mode nor the permission does.
    session->state_ = guide_state(copy_only, services.paste.may_post_events(), *stored);
    // Asked before: the guide goes on waiting for the grant.
    if (session->state_ == GuideState::Requested) session->step_ = Step::Permission;
    session->timer_wanted_ = session->state_ == GuideState::NotRequested || session->state_ == GuideState::Requested;
    // Puts off the first probe after opening; a press of the main button sets the time to now
    // instead.
    session->next_probe_ = services.clock.monotonic() + kFirstProbeDelay;
    return session;
}

std::optional<DesktopConsent> GuideSession::consent() const {
    if (!services_.paste.asks_consent()) return std::nullopt;
    return DesktopConsent{services_.paste.consent(), services_.paste.consent_persists()};
}

void GuideSession::ask_desktop() {
    if (!services_.paste.asks_consent()) return;
    if (services_.paste.may_ask_again()) services_.paste.ask_again();
}

Result<GuideEffect> GuideSession::advance(bool copy_only) {
    switch (state_) {
        case GuideState::Granted:
        case GuideState::CopyOnly: return GuideEffect::Close;
        case GuideState::NotRequested: return request_auto_paste(copy_only, true);
        case GuideState::Requested:
            // Nothing on an X server grants it: look again now; a desktop that asks is asked.
            ask_desktop();
            step_ = Step::Permission;
            // Makes a probe due at once, so the tick below starts one unless one is already
            // running.
            next_probe_ = services_.clock.monotonic();
            return tick(copy_only, true);
    }
    return GuideEffect::None;
}

Result<GuideEffect> GuideSession::request_auto_paste(bool copy_only, bool app_frontmost) {
    // Stored before anything else changes: if the write fails, the desktop is not asked and step
    // and state stay as they were.
    if (auto written = store::write_guide_progress(services_.history, progress::kRequested); !written)
        return fail(written.error());
    step_ = Step::Permission;
    ask_desktop();
    // Gives Requested unless copy-only mode is on or the permission is already there.
    state_ = guide_state(copy_only, services_.paste.may_post_events(), progress::kRequested);
    next_probe_ = services_.clock.monotonic();
    return tick(copy_only, app_frontmost);
}

Result<GuideEffect> GuideSession::tick(bool copy_only, bool app_frontmost) {
    if (available(copy_only)) {
        // The grant is recorded once, and not during the opening step, where
        // continue_after_grant() does it later. A failed write returns before the flags are set,
        // so the next tick tries again.
        if (step_ != Step::Opening && !access_granted_) {
            if (auto written = store::write_guide_progress(services_.history, progress::kAvailable); !written)
                return fail(written.error());
            access_granted_ = true;
            state_ = GuideState::Granted;
            probe_.reset();
        }
        timer_wanted_ = false;
        return GuideEffect::None;
    }
    // After Relaunch has been returned once, no further probe starts and the effect is not
    // repeated.
    if (step_ != Step::Permission || relaunching_) return GuideEffect::None;
    // This process hears the desktop's answer itself: no probe process to ask.
    if (services_.paste.asks_consent()) return GuideEffect::None;

    auto now = services_.clock.monotonic();
    if (!probe_ && now >= next_probe_) {
        // Set before the start is tried, so a failed start also waits its turn instead of being
        // repeated on each tick.
        next_probe_ = now + (app_frontmost ? kProbeSoon : kProbeLater);
        // A probe that cannot start is tried again at the next time.
        if (auto started = services_.probes.start()) {
            probe_ = std::move(*started);
            probe_deadline_ = now + kGuideProbeDeadline;
        }
    }
    if (probe_) {
        auto state = probe_->poll();
        // The probe is polled before its deadline counts, so a grant that arrives late is still
        // taken. One still running at the deadline is dropped, and a later tick starts another.
        if (state == platform::PasteProbe::State::Running && now < probe_deadline_) return GuideEffect::None;
        probe_.reset();
        if (state == platform::PasteProbe::State::Granted) {
            relaunching_ = true;
            return GuideEffect::Relaunch;
        }
    }
    return GuideEffect::None;
}

Result<GuideEffect> GuideSession::continue_after_grant(bool copy_only) {
    // Leaving the opening step is what lets tick() record a grant that is already there.
    step_ = Step::Permission;
    return tick(copy_only, true);
}

Result<> GuideSession::finish(bool copy_only) {
    // Probe and timer end first, so they are gone even when the write below fails.
    probe_.reset();
    timer_wanted_ = false;
    // Availability outweighs the step. A stored kClosedAtPermission makes a later open() resume as
    // Requested while the permission is still lacking.
    int value = available(copy_only)        ? progress::kAvailable
                : step_ == Step::Permission ? progress::kClosedAtPermission
                                            : progress::kClosedEarly;
    return store::write_guide_progress(services_.history, value);
}

}  // namespace quill::guide
