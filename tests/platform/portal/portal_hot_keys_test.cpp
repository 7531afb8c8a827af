/*
 * Tests PortalHotKeys against the portal double on a session bus, with a clock moved by hand.
 * Registering a combination returns at once with the state Waiting; the answer arrives later
 * through dispatch_events(), which the tests call themselves, and then shows in the state, in the
 * answer handler and in the desktop's trigger text. What was sent is checked from the double's
 * record, which grows until it is reset, so the counts in a test include its earlier steps. The
 * first two tests need no desktop and cover the spelling of keys.
 */
#include "platform/portal/portal_hot_keys.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/fake/stepped_time.h"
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
    // The flags stand for Ctrl, Alt, Shift and Super, in the order they are written out, followed
    // by the keysym. So {false, false, true, true, 0x76} gives SHIFT+LOGO+v.
    const std::vector<Case> cases{
        {{false, false, true, true, 0x76}, "SHIFT+LOGO+v"},
        {{true, true, false, false, 0xffbe}, "CTRL+ALT+F1"},
        {{true, false, false, false, 0x20}, "CTRL+space"},
        {{false, true, true, false, 0xff0d}, "ALT+SHIFT+Return"},
    };
    for (const Case& c : cases) EXPECT_EQ(portal_trigger(c.combo).value_or(""), c.trigger);
    // Without a key name there is no trigger at all, rather than one made of modifiers alone.
    EXPECT_FALSE(portal_trigger(HotKeyCombo{true, false, false, false, 0}));
    EXPECT_FALSE(portal_trigger(HotKeyCombo{true, false, false, false, 0x7fffffff}));
}

// The compositors' binding lines spell keys by the same names.
TEST(KeysymName, IsTheXkbNameAndNothingForNoKeysym) {
    // The name is not the character: 0x2c is spelled "comma".
    const std::vector<std::pair<std::uint32_t, std::optional<std::string>>> cases{
        {0x76, "v"}, {0xff0d, "Return"}, {0xffbe, "F1"}, {0x2c, "comma"}, {0, std::nullopt}, {0x7fffffff, std::nullopt},
    };
    for (const auto& [keysym, name] : cases) EXPECT_EQ(keysym_name(keysym), name) << std::hex << keysym;
}

class PortalHotKeysTest : public ::testing::Test {
protected:
    // The double outlives a single test, so answers and records left by the one before have to be
    // cleared.
    void SetUp() override { PortalDouble::reset(); }

    // The handlers capture the fixture. That holds because the tests keep the returned object in a
    // local variable, which is destroyed before the fixture's members.
    std::unique_ptr<PortalHotKeys> open(std::chrono::milliseconds timeout = kBindTimeout) {
        auto keys = PortalHotKeys::open(clock, timeout);
        EXPECT_TRUE(keys) << (keys ? "" : keys.error().chain());
        if (!keys) return nullptr;
        (*keys)->set_press_handler([this](const HotKeyPress& press) { presses.push_back(press); });
        (*keys)->set_answer_handler([this](HotKeyId id, const Result<>& outcome) {
            answers.emplace_back(id, outcome ? std::string() : std::string(outcome.error().text().en));
        });
        return std::move(*keys);
    }

    // The main loop's socket notifier, by hand, until the desktop has answered `id`.
    static HotKeyState answered(PortalHotKeys& keys, HotKeyId id) {
        // The result of the wait is ignored on purpose: if no answer comes in time, the state
        // returned below is still Waiting and the caller's comparison fails.
        test::eventually([&] {
            keys.dispatch_events();
            return keys.state(id) != HotKeyState::Waiting;
        });
        return keys.state(id);
    }

    // Registers and waits for the answer.
    Result<HotKeyId> bind(PortalHotKeys& keys, const HotKeyCombo& combo) {
        auto id = keys.register_combo(combo);
        if (!id) return id;
        // A refusal becomes an error here, so one check of the returned id covers both the
        // registration and the answer.
        if (answered(keys, *id) != HotKeyState::Bound) return fail(Error::plain("not bound"));
        return id;
    }

    // Time-outs follow this clock and not real time, so a test reaches them by advancing it and
    // dispatching again.
    platform::fake::SteppedTime clock;
    std::vector<HotKeyPress> presses;
    std::vector<std::pair<HotKeyId, std::string>> answers;  // the error's English text, empty when bound
};

constexpr HotKeyCombo kShiftSuperV{false, false, true, true, 0x76};
constexpr HotKeyCombo kCtrlAltH{true, true, false, false, 0x68};

TEST_F(PortalHotKeysTest, BindsTheUsersBindingAsThePreferredTriggerOnAFixedSession) {
    auto keys = open();
    ASSERT_TRUE(keys);
    auto id = keys->register_combo(kShiftSuperV);
    ASSERT_TRUE(id) << id.error().chain();
    // Asked, not yet answered: the call returned before the desktop said anything.
    EXPECT_EQ(keys->state(*id), HotKeyState::Waiting);
    EXPECT_TRUE(keys->awaits_answer());
    // There is no trigger text while the request is open, because it comes with the desktop's
    // answer.
    EXPECT_FALSE(keys->desktop_trigger(*id));
    ASSERT_EQ(answered(*keys, *id), HotKeyState::Bound);
    EXPECT_FALSE(keys->awaits_answer());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], std::make_pair(*id, std::string()));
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
    // A recorded shortcut is a pair: its id at index 0 and its options at index 1.
    EXPECT_EQ(bound[0]["shortcuts"][0][0], kOpenHistoryShortcut);
    // This is the trigger that was asked for. The one read back below is the desktop's own text,
    // Shift+Meta+V, and need not be spelled alike.
    EXPECT_EQ(bound[0]["shortcuts"][0][1]["preferred_trigger"], "SHIFT+LOGO+v");
    // What the desktop answered is what the recorder shows.
    EXPECT_EQ(keys->desktop_trigger(*id).value_or(""), "Shift+Meta+V");
}

TEST_F(PortalHotKeysTest, ActivationPressesTheRegisteredShortcut) {
    auto keys = open();
    ASSERT_TRUE(keys);
    auto id = bind(*keys, kShiftSuperV);
    ASSERT_TRUE(id);
    PortalDouble::activate(kOpenHistoryShortcut);
    // One activation brings two events, the press and then the release, and they are delivered
    // during dispatch, so the loop has to keep dispatching until both are in.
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
    // Nothing is expected to happen, so there is no condition to wait for. The pause gives a stray
    // signal time to arrive before the dispatch that would deliver it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    keys->dispatch_events();
    EXPECT_TRUE(presses.empty());
}

TEST_F(PortalHotKeysTest, ANewBindingTakesANewSessionAndTheSameAgainNone) {
    auto keys = open();
    ASSERT_TRUE(keys);
    auto first = bind(*keys, kShiftSuperV);
    ASSERT_TRUE(first);
    keys->unregister(*first);
    auto again = keys->register_combo(kShiftSuperV);
    ASSERT_TRUE(again);
    // Bound right after registering, with no dispatch in between: the desktop's binding outlived
    // unregister() and is taken up again, which is why the record still holds one BindShortcuts
    // call.
    EXPECT_EQ(keys->state(*again), HotKeyState::Bound);
    EXPECT_EQ(PortalDouble::record("BindShortcuts").size(), 1u);

    auto other = bind(*keys, kCtrlAltH);
    ASSERT_TRUE(other);
    // This id was never unregistered. It loses its binding because the new combination replaces
    // the old one.
    EXPECT_EQ(keys->state(*again), HotKeyState::Unbound);
    auto bound = PortalDouble::record("BindShortcuts");
    ASSERT_EQ(bound.size(), 2u);
    EXPECT_EQ(bound[1]["shortcuts"][0][1]["preferred_trigger"], "CTRL+ALT+h");
    EXPECT_EQ(PortalDouble::record("CreateSession").size(), 2u);
    EXPECT_EQ(keys->desktop_trigger(*other).value_or(""), "Ctrl+Alt+H");
}

TEST_F(PortalHotKeysTest, TheSameCombinationWhileAskedJoinsTheRequestUnderWay) {
    auto keys = open();
    ASSERT_TRUE(keys);
    // The recorder takes the keys and gives them back before the desktop has answered.
    auto first = keys->register_combo(kShiftSuperV);
    ASSERT_TRUE(first);
    // Letting go does not withdraw the request under way, which the second registration then takes
    // over.
    keys->unregister(*first);
    auto second = keys->register_combo(kShiftSuperV);
    ASSERT_TRUE(second);
    EXPECT_EQ(keys->state(*first), HotKeyState::Unbound);
    EXPECT_EQ(answered(*keys, *second), HotKeyState::Bound);
    EXPECT_EQ(PortalDouble::record("CreateSession").size(), 1u);
    EXPECT_EQ(PortalDouble::record("BindShortcuts").size(), 1u);
    // One request gives one answer, and it goes to the id that is still registered, not to the one
    // that started it.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].first, *second);
}

TEST_F(PortalHotKeysTest, RefusedOrUnansweredBindingsFail) {
    PortalDouble::set_answer("refuse");
    auto keys = open();
    ASSERT_TRUE(keys);
    auto refused = keys->register_combo(kShiftSuperV);
    ASSERT_TRUE(refused);
    EXPECT_EQ(answered(*keys, *refused), HotKeyState::Unbound);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].second, texts::kShortcutRefused.en);
    EXPECT_FALSE(keys->awaits_answer());
    // A refused binding leaves no session behind.
    EXPECT_TRUE(test::eventually([] { return PortalDouble::record("Close").size() == 1u; }));

    PortalDouble::set_answer("silent");
    answers.clear();
    // A second object is opened beside the first. Both report into the same answers list, so it
    // was cleared just before.
    auto silent = open();
    ASSERT_TRUE(silent);
    auto unanswered = silent->register_combo(kShiftSuperV);
    ASSERT_TRUE(unanswered);
    // The request has to reach the desktop before the clock moves. The count is two because the
    // refused attempt is still in the record.
    ASSERT_TRUE(test::eventually([] { return PortalDouble::record("CreateSession").size() == 2u; }));
    // Until the time-out, the request stays open and nothing is decided.
    clock.advance(kBindTimeout - std::chrono::milliseconds(1));
    silent->dispatch_events();
    EXPECT_EQ(silent->state(*unanswered), HotKeyState::Waiting);
    EXPECT_TRUE(answers.empty());
    // The last millisecond brings the wait to exactly kBindTimeout, so the limit itself already
    // counts as expired.
    clock.advance(std::chrono::milliseconds(1));
    silent->dispatch_events();
    EXPECT_EQ(silent->state(*unanswered), HotKeyState::Unbound);
    EXPECT_FALSE(silent->awaits_answer());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].second, texts::kShortcutNoAnswer.en);
    // The unanswered request is withdrawn, and the session it may have made closed.
    auto closes = [](const char* interface) {
        std::size_t count = 0;
        for (const auto& entry : PortalDouble::record("Close"))
            if (entry["interface"] == interface) ++count;
        return count;
    };
    // Both kinds of Close carry the same method name and differ by interface. Two session closes
    // are expected, one from the refused binding and one from this request.
    EXPECT_TRUE(test::eventually([&] { return closes("org.freedesktop.portal.Request") == 1u; }));
    EXPECT_TRUE(test::eventually([&] { return closes("org.freedesktop.portal.Session") == 2u; }));

    // A desktop that answers again binds a new request.
    PortalDouble::set_answer("grant");
    answers.clear();
    auto later = bind(*silent, kShiftSuperV);
    ASSERT_TRUE(later);
    EXPECT_EQ(silent->desktop_trigger(*later).value_or(""), "Shift+Meta+V");
}

TEST_F(PortalHotKeysTest, ACallRejectedOrNeverReturnedLeavesTheShortcutUnbound) {
    struct Case {
        // The text expected by the answer handler: a rejected call and one that never returns are
        // told apart by it, though both end Unbound.
        const char* answer;
        TextPair said;
    };
    const std::vector<Case> cases{
        {"reject", texts::kPortalRefusedCall},
        {"hang", texts::kShortcutNoAnswer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The checks below expect exactly one CreateSession, so each case needs an empty record.
        PortalDouble::reset();
        PortalDouble::set_answer(c.answer);
        answers.clear();
        auto keys = open();
        ASSERT_TRUE(keys);
        auto id = keys->register_combo(kShiftSuperV);
        ASSERT_TRUE(id) << id.error().chain();
        // The call went out and nothing waited for its return.
        EXPECT_EQ(keys->state(*id), HotKeyState::Waiting);
        ASSERT_TRUE(test::eventually([] { return PortalDouble::record("CreateSession").size() == 1u; }));
        // A rejection arrives by dispatching alone. A hanging call never comes back, so it stays
        // Waiting until the clock is moved past the time-out.
        if (std::string(c.answer) == "hang") {
            keys->dispatch_events();
            EXPECT_EQ(keys->state(*id), HotKeyState::Waiting);
            clock.advance(kBindTimeout);
        }
        EXPECT_EQ(answered(*keys, *id), HotKeyState::Unbound);
        EXPECT_FALSE(keys->awaits_answer());
        EXPECT_FALSE(keys->desktop_trigger(*id));
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].first, *id);
        EXPECT_EQ(answers[0].second, c.said.en);
        // The failure came at CreateSession, so no binding may be sent after it.
        EXPECT_TRUE(PortalDouble::record("BindShortcuts").empty());

        // A desktop that answers again binds.
        PortalDouble::set_answer("grant");
        // The same object is used again, so a failed call must not leave it stuck waiting or tied
        // to the dead request.
        auto later = bind(*keys, kShiftSuperV);
        ASSERT_TRUE(later);
        EXPECT_EQ(keys->desktop_trigger(*later).value_or(""), "Shift+Meta+V");
    }
}

}  // namespace
}  // namespace quill::platform::portal
