/*
 * Keeps all shortcut state in the desktop object, which the service edits through a reference, so
 * the desktop must outlive both the service and the factory's lambda. A registered combination can
 * be pressed at once, even while its answer is still waiting; answer() later keeps or erases it.
 * Destroying the service drops registrations and handlers but leaves the counters and taken
 * combinations.
 */
#include "platform/fake/fake_hot_keys.h"

namespace quill::platform::fake {

bool FakeHotKeyDesktop::press(const HotKeyCombo& combo) {
    for (const auto& [id, registered_combo] : registered) {
        if (registered_combo != combo) continue;
        if (handler) {
            handler({id, true});
            handler({id, false});
        }
        return true;
    }
    return false;
}

void FakeHotKeyDesktop::answer(const Result<>& outcome) {
    // Moved out first, so a handler that registers again fills a fresh set instead of changing the
    // one being walked.
    std::set<HotKeyId> answered = std::move(waiting);
    waiting.clear();
    for (HotKeyId id : answered) {
        // Erased before the handler runs, so state() already says Unbound inside it.
        if (!outcome) registered.erase(id);
        if (answer_handler) answer_handler(id, outcome);
    }
}

HotKeyServiceFactory FakeHotKeyDesktop::factory() {
    return [this]() -> Result<std::unique_ptr<HotKeyService>> {
        if (creation_fails) return fail(Error::plain("no desktop shortcuts"));
        ++created;
        return std::make_unique<FakeHotKeyService>(*this);
    };
}

FakeHotKeyService::~FakeHotKeyService() {
    desktop_.registered.clear();
    desktop_.waiting.clear();
    desktop_.handler = nullptr;
    desktop_.answer_handler = nullptr;
}

Result<HotKeyId> FakeHotKeyService::register_combo(const HotKeyCombo& combo) {
    // Counted before the checks, so refused attempts count too.
    ++desktop_.attempts;
    if (desktop_.taken.contains(FakeHotKeyDesktop::key(combo))) return fail(Error::plain("combination taken"));
    for (const auto& [id, registered] : desktop_.registered)
        if (registered == combo) return fail(Error::plain("combination taken"));
    HotKeyId id = desktop_.next_id_++;
    desktop_.registered.emplace(id, combo);
    if (desktop_.answers_later) desktop_.waiting.insert(id);
    return id;
}

void FakeHotKeyService::unregister(HotKeyId id) {
    desktop_.registered.erase(id);
    desktop_.waiting.erase(id);
}

HotKeyState FakeHotKeyService::state(HotKeyId id) const {
    if (desktop_.waiting.contains(id)) return HotKeyState::Waiting;
    return desktop_.registered.contains(id) ? HotKeyState::Bound : HotKeyState::Unbound;
}

void FakeHotKeyService::set_press_handler(std::function<void(const HotKeyPress&)> handler) {
    desktop_.handler = std::move(handler);
}

}  // namespace quill::platform::fake
