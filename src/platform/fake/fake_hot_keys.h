#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <memory>
#include <set>
#include <vector>

#include "platform/hot_keys.h"

namespace quill::platform::fake {

// The desktop's shortcut table as a test sets it up: combinations taken by "other
// applications" are refused. The state outlives the service, so a test keeps looking
// after the controller has taken the service over.
class FakeHotKeyDesktop {
public:
    std::set<std::pair<std::uint32_t, int>> taken;  // keysym and modifier bits held elsewhere
    std::map<HotKeyId, HotKeyCombo> registered;
    std::function<void(const HotKeyPress&)> handler;
    int attempts = 0;
    bool creation_fails = false;
    int created = 0;
    // A desktop that settles the keys itself (the portal) and names its trigger so.
    std::optional<std::string> trigger_text;
    // A desktop that answers later (the portal, after its dialog): registrations wait until
    // answer() is called.
    bool answers_later = false;
    std::set<HotKeyId> waiting;
    std::function<void(HotKeyId, const Result<>&)> answer_handler;

    void take(const HotKeyCombo& combo) { taken.insert(key(combo)); }
    void release(const HotKeyCombo& combo) { taken.erase(key(combo)); }
    // Delivers a press (and its release) of the combination, if it is registered.
    bool press(const HotKeyCombo& combo);
    // Answers every waiting registration: bound, or refused with the error.
    void answer(const Result<>& outcome);

    HotKeyServiceFactory factory();

    static std::pair<std::uint32_t, int> key(const HotKeyCombo& combo) {
        return {combo.keysym,
                (combo.control ? 1 : 0) | (combo.alt ? 2 : 0) | (combo.shift ? 4 : 0) | (combo.super ? 8 : 0)};
    }

private:
    HotKeyId next_id_ = 1;
    friend class FakeHotKeyService;
};

class FakeHotKeyService final : public HotKeyService {
public:
    explicit FakeHotKeyService(FakeHotKeyDesktop& desktop) : desktop_(desktop) {}
    ~FakeHotKeyService() override;
    Result<HotKeyId> register_combo(const HotKeyCombo& combo) override;
    void unregister(HotKeyId id) override;
    void set_press_handler(std::function<void(const HotKeyPress&)> handler) override;
    std::optional<std::string> desktop_trigger(HotKeyId id) const override {
        return state(id) == HotKeyState::Bound ? desktop_.trigger_text : std::nullopt;
    }
    HotKeyState state(HotKeyId id) const override;
    void set_answer_handler(std::function<void(HotKeyId, const Result<>&)> handler) override {
        desktop_.answer_handler = std::move(handler);
    }
    bool awaits_answer() const override { return !desktop_.waiting.empty(); }

private:
    FakeHotKeyDesktop& desktop_;
};

}  // namespace quill::platform::fake
