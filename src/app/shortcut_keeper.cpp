/*
 * Holds one global shortcut and its registration with the desktop, which may answer at once or
 * later. `id_` is set once the binding is bound and `waiting_` while the answer is due; at most
 * one of them is set, and both are empty when nothing is registered. `take` sorts a fresh
 * registration into one of them, and `answered` moves it from `waiting_` to `id_` or records the
 * refusal. A replacement is registered beside the old binding, then ends in either `adopt` or
 * `withdraw`.
 */
#include "app/shortcut_keeper.h"

#include "app/linux_texts.h"
#include "shortcut/key_table.h"

namespace quill::app {
namespace {

constexpr TextPair kCouldNotEnable{"Couldn’t enable keyboard shortcuts.", "Не вдалося увімкнути гарячі клавіші."};
constexpr TextPair kUnavailable{"{} is unavailable. Choose another shortcut or free it in the other app.",
                                "Комбінація {} недоступна. Виберіть іншу або звільніть її в іншій програмі."};

}  // namespace

std::optional<platform::HotKeyCombo> hot_key_combo(const shortcut::ShortcutBinding& binding) {
    const shortcut::Key* key = shortcut::key_by_code(binding.key_code);
    if (key == nullptr) return std::nullopt;
    return platform::HotKeyCombo{binding.modifiers.control, binding.modifiers.option, binding.modifiers.shift,
                                 binding.modifiers.command, key->keysym};
}

ShortcutKeeper::ShortcutKeeper(shortcut::ShortcutBinding in_force, platform::HotKeyServiceFactory factory)
    : factory_(std::move(factory)), binding_(in_force) {}

ShortcutKeeper::~ShortcutKeeper() {
    // A request still waiting for its answer is let go too, not just a bound one.
    if (service_ && id_) service_->unregister(*id_);
    if (service_ && waiting_) service_->unregister(*waiting_);
}

std::optional<std::string> ShortcutKeeper::compositor_line() const {
    if (desktop_.route != platform::HotKeyDesktop::Route::Compositor || !desktop_.binding_line) return std::nullopt;
    auto combo = hot_key_combo(binding_);
    if (!combo) return std::nullopt;
    return desktop_.binding_line(*combo);
}

std::optional<std::string> ShortcutKeeper::desktop_trigger() const {
    if (!service_ || !id_) return std::nullopt;
    return service_->desktop_trigger(*id_);
}

bool ShortcutKeeper::ensure_service() {
    if (service_) return true;
    if (!factory_ || desktop_.route == platform::HotKeyDesktop::Route::Compositor) return false;
    auto created = factory_();
    // `service_` stays empty after a failed creation, so the next call tries the factory again.
    if (!created) return false;
    service_ = std::move(*created);
    // Both handlers capture `this`, which works because the keeper owns the service and cannot be
    // copied. The id check keeps a candidate silent until it is adopted: with 3 in force and 4
    // registered for a save, a press of 4 does nothing.
    service_->set_press_handler([this](const platform::HotKeyPress& press) {
        if (press.pressed && id_ && press.id == *id_ && on_press) on_press();
    });
    service_->set_answer_handler([this](platform::HotKeyId id, const Result<>& outcome) { answered(id, outcome); });
    return true;
}

// Needs `service_` set and both ids empty; callers see to that first. The state is asked for
// because the answer may have come before the id was stored here.
void ShortcutKeeper::take(platform::HotKeyId id) {
    switch (service_->state(id)) {
        case platform::HotKeyState::Bound:
            id_ = id;
            refusal_.reset();
            if (on_registered) on_registered();
            break;
        case platform::HotKeyState::Waiting:
            waiting_ = id;
            refusal_.reset();
            break;
        case platform::HotKeyState::Unbound:
            // Answered and refused before this was told; the service no longer has it.
            refusal_ = Error(Text(kCouldNotEnable));
            if (on_refused) on_refused();
            break;
    }
    tell_desktop_answer();
}

void ShortcutKeeper::answered(platform::HotKeyId id, const Result<>& outcome) {
    // Answers for a candidate still being saved, or for one let go, are read from the
    // service's state when it is adopted.
    if (!waiting_ || *waiting_ != id) return;
    // State is settled before the callbacks run, so that `registered()` and `waiting()` are
    // already right when they ask.
    waiting_.reset();
    if (outcome) {
        id_ = id;
        refusal_.reset();
        if (on_registered) on_registered();
    } else {
        refusal_ = outcome.error();
        if (on_refused) on_refused();
    }
    tell_desktop_answer();
}

void ShortcutKeeper::tell_desktop_answer() {
    if (on_desktop_answer) on_desktop_answer();
}

bool ShortcutKeeper::register_in_force() {
    // A request awaiting its answer counts as success, so a retry does not ask the desktop twice.
    if (id_ || waiting_) return true;
    // The recorder has the keys; resume() takes them back.
    if (paused_) return false;
    // The compositor's own binding has the key: nothing here to register, so nothing to retry.
    if (desktop_.route == platform::HotKeyDesktop::Route::Compositor) return false;
    // No service, a key outside the table and a refused registration all fall through to
    // `on_unregistered`.
    if (ensure_service())
        if (auto combo = hot_key_combo(binding_))
            if (auto id = service_->register_combo(*combo)) {
                take(*id);
                if (id_ || waiting_) return true;
            }
    if (on_unregistered) on_unregistered();
    return false;
}

// Leaves `binding_`, `id_` and `waiting_` alone, so the old shortcut's record survives a save that
// fails. The candidate may still be waiting for its answer; `adopt` finds that out.
Result<ShortcutKeeper::Candidate> ShortcutKeeper::register_candidate(const shortcut::ShortcutBinding& binding) {
    if (!ensure_service()) return fail(kCouldNotEnable);
    auto combo = hot_key_combo(binding);
    // The plain error only marks the failure: the user gets the "unavailable" text for an unknown
    // key as well as for a refused one.
    auto id = combo ? service_->register_combo(*combo) : fail(Error::plain("no such key"));
    if (!id) return fail(Error(fill(kUnavailable, {display_binding_linux(binding)})));
    return Candidate{binding, *id};
}

void ShortcutKeeper::pause() {
    // With nothing registered `paused_` stays as it is, so `resume` does not register a binding
    // that was not there before.
    if (!service_ || (!id_ && !waiting_)) return;
    if (id_) service_->unregister(*id_);
    if (waiting_) service_->unregister(*waiting_);
    id_.reset();
    waiting_.reset();
    paused_ = true;
}

void ShortcutKeeper::resume() {
    if (!paused_) return;
    // Cleared first, because `register_in_force` declines while it is set.
    paused_ = false;
    register_in_force();
}

void ShortcutKeeper::withdraw(const Candidate& candidate) {
    if (!service_) return;
    // The candidate goes before the states are read, so that they show what is left without it.
    service_->unregister(candidate.id);
    // A desktop that binds one shortcut per session gave the candidate the place of the binding
    // in force: ask for that one again.
    bool lost = (id_ && service_->state(*id_) != platform::HotKeyState::Bound) ||
                (waiting_ && service_->state(*waiting_) != platform::HotKeyState::Waiting);
    if (!lost) return;
    // Stale ids would make `register_in_force` return early as if all were well. During a pause
    // both are already empty, so nothing counts as lost and the keys stay free for the recorder.
    id_.reset();
    waiting_.reset();
    register_in_force();
}

void ShortcutKeeper::adopt(const Candidate& candidate) {
    paused_ = false;
    // The comparison keeps the candidate itself from being unregistered when it has the same id as
    // the old registration.
    if (service_ && id_ && *id_ != candidate.id) service_->unregister(*id_);
    if (service_ && waiting_ && *waiting_ != candidate.id) service_->unregister(*waiting_);
    id_.reset();
    waiting_.reset();
    // Set before `take`, whose callbacks may read `binding()` and must see the new one.
    binding_ = candidate.binding;
    if (service_) take(candidate.id);
}

}  // namespace quill::app
