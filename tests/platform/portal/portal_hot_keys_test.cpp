#include "platform/portal/portal_hot_keys.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/portal/portal_double.h"
#include "platform/portal/portal_texts.h"
#include "support/eventually.h"

namespace quill::platform::portal {
namespace {

using test::PortalDouble;

TEST(PortalTrigger, SpellsTheBindingInTheShortcutsSyntax) {
    struct Case {
        HotKeyCombo combo;
        std::string trigger;
    };
    const std::vector<Case> cases{
        {{false, false, true, true, 0x76}, "SHIFT+LOGO+v"},
        {{true, true, false, false, 0xffbe}, "CTRL+ALT+F1"},
        {{true, false, false, false, 0x20}, "CTRL+space"},
        {{false, true, true, false, 0xff0d}, "ALT+SHIFT+Return"},
    };
    for (const Case& c : cases) EXPECT_EQ(portal_trigger(c.combo).value_or(""), c.trigger);
    EXPECT_FALSE(portal_trigger(HotKeyCombo{true, false, false, false, 0}));
}

class PortalHotKeysTest : public ::testing::Test {
protected:
    void SetUp() override { PortalDouble::reset(); }

    std::unique_ptr<PortalHotKeys> open(std::chrono::milliseconds timeout = kBindTimeout) {
        auto keys = PortalHotKeys::open(timeout);
        EXPECT_TRUE(keys) << (keys ? "" : keys.error().chain());
        if (!keys) return nullptr;
        (*keys)->set_press_handler([this](const HotKeyPress& press) { presses.push_back(press); });
        return std::move(*keys);
    }

    std::vector<HotKeyPress> presses;
};

constexpr HotKeyCombo kShiftSuperV{false, false, true, true, 0x76};
constexpr HotKeyCombo kCtrlAltH{true, true, false, false, 0x68};

TEST_F(PortalHotKeysTest, BindsTheUsersBindingAsThePreferredTriggerOnAFixedSession) {
    auto keys = open();
    ASSERT_TRUE(keys);
    auto id = keys->register_combo(kShiftSuperV);
    ASSERT_TRUE(id) << id.error().chain();
    // The desktop learns which desktop entry asks before anything else.
    auto all = PortalDouble::record();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front()["method"], "Register");
    EXPECT_EQ(all.front()["app_id"], kPortalAppId);
    auto created = PortalDouble::record("CreateSession");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0]["options"]["session_handle_token"], kShortcutsSessionToken);
    auto bound = PortalDouble::record("BindShortcuts");
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_EQ(bound[0]["shortcuts"][0][0], kOpenHistoryShortcut);
    EXPECT_EQ(bound[0]["shortcuts"][0][1]["preferred_trigger"], "SHIFT+LOGO+v");
    // What the desktop answered is what the recorder shows.
    EXPECT_EQ(keys->desktop_trigger(*id).value_or(""), "Shift+Meta+V");
}

TEST_F(PortalHotKeysTest, ActivationPressesTheRegisteredShortcut) {
    auto keys = open();
    ASSERT_TRUE(keys);
    auto id = keys->register_combo(kShiftSuperV);
    ASSERT_TRUE(id);
    PortalDouble::activate(kOpenHistoryShortcut);
    ASSERT_TRUE(test::eventually([&] {
        keys->dispatch_events();
        return presses.size() >= 2;
    }));
    EXPECT_EQ(presses[0].id, *id);
    EXPECT_TRUE(presses[0].pressed);
    EXPECT_FALSE(presses[1].pressed);

    // Let go (the recorder is open): the desktop's presses no longer count.
    keys->unregister(*id);
    presses.clear();
    PortalDouble::activate(kOpenHistoryShortcut);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    keys->dispatch_events();
    EXPECT_TRUE(presses.empty());
}

TEST_F(PortalHotKeysTest, ANewBindingTakesANewSessionAndTheSameAgainNone) {
    auto keys = open();
    ASSERT_TRUE(keys);
    auto first = keys->register_combo(kShiftSuperV);
    ASSERT_TRUE(first);
    keys->unregister(*first);
    ASSERT_TRUE(keys->register_combo(kShiftSuperV));
    EXPECT_EQ(PortalDouble::record("BindShortcuts").size(), 1u);

    auto other = keys->register_combo(kCtrlAltH);
    ASSERT_TRUE(other);
    auto bound = PortalDouble::record("BindShortcuts");
    ASSERT_EQ(bound.size(), 2u);
    EXPECT_EQ(bound[1]["shortcuts"][0][1]["preferred_trigger"], "CTRL+ALT+h");
    EXPECT_EQ(PortalDouble::record("CreateSession").size(), 2u);
    EXPECT_EQ(keys->desktop_trigger(*other).value_or(""), "Ctrl+Alt+H");
}

TEST_F(PortalHotKeysTest, RefusedOrUnansweredBindingsFail) {
    PortalDouble::set_answer("refuse");
    auto keys = open();
    ASSERT_TRUE(keys);
    auto refused = keys->register_combo(kShiftSuperV);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text().en, texts::kShortcutRefused.en);

    PortalDouble::set_answer("silent");
    auto silent = open(std::chrono::milliseconds(200));
    ASSERT_TRUE(silent);
    auto unanswered = silent->register_combo(kShiftSuperV);
    ASSERT_FALSE(unanswered);
    EXPECT_EQ(unanswered.error().text().en, texts::kShortcutNoAnswer.en);
    // A silent portal is not waited for on every retry.
    PortalDouble::reset();
    EXPECT_FALSE(silent->register_combo(kShiftSuperV));
    EXPECT_TRUE(PortalDouble::record("CreateSession").empty());
}

}  // namespace
}  // namespace quill::platform::portal
