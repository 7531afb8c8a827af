/*
 * Plays the desktop's shortcut table in memory. Services made by factory() work directly on the
 * FakeHotKeyDesktop that made them, so it must outlive both them and the factory. press() looks a
 * combination up there and calls the handler before it returns.
 */
#include "platform/fake/fake_hot_keys.h"

namespace quill::platform::fake {

bool FakeHotKeyDesktop::press(const HotKeyCombo& combo) {
    for (const auto& [id, registered_combo] : registered) {
        if (registered_combo != combo) continue;
        // A registered combination counts as pressed even when no handler is set.
        if (handler) {
            handler({id, true});
            handler({id, false});
        }
        return true;
    }
    return false;
}

HotKeyServiceFactory FakeHotKeyDesktop::factory() {
    return [this]() -> Result<std::unique_ptr<HotKeyService>> {
        if (creation_fails) return fail(Error::plain("no desktop shortcuts"));
        ++created;
        return std::make_unique<FakeHotKeyService>(*this);
    };
}

FakeHotKeyService::~FakeHotKeyService() {
    // `taken` and the counters stay as they were, for the test to read.
    desktop_.registered.clear();
    desktop_.handler = nullptr;
}

Result<HotKeyId> FakeHotKeyService::register_combo(const HotKeyCombo& combo) {
    ++desktop_.attempts;
    if (desktop_.taken.contains(FakeHotKeyDesktop::key(combo))) return fail(Error::plain("combination taken"));
    for (const auto& [id, registered] : desktop_.registered)
        if (registered == combo) return fail(Error::plain("combination taken"));
    // Ids come from the desktop, so they keep rising across services and unregister() does not
    // free one for reuse.
    HotKeyId id = desktop_.next_id_++;
    desktop_.registered.emplace(id, combo);
    return id;
}

void FakeHotKeyService::unregister(HotKeyId id) { desktop_.registered.erase(id); }

void FakeHotKeyService::set_press_handler(std::function<void(const HotKeyPress&)> handler) {
    desktop_.handler = std::move(handler);
}

}  // namespace quill::platform::fake
