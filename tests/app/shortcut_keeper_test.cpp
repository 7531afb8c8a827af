/*
 * Checks how the keeper holds one global shortcut in force while another is tried, against a fake
 * desktop that lists what is registered and can refuse, fail or answer late. A candidate is
 * registered beside the old binding and then either adopted, which lets the old one go, or
 * withdrawn, which leaves it alone. Pausing lets the keys go and resuming takes them back. With a
 * late answer the binding waits between being asked for and being registered or refused. The last
 * test covers how bindings are written for the user.
 */
#include "app/shortcut_keeper.h"

#include <gtest/gtest.h>

#include "app/linux_texts.h"
#include "platform/fake/fake_hot_keys.h"
#include "shortcut/key_table.h"

namespace quill::app {
namespace {

using shortcut::ShortcutBinding;

// The lookup result is dereferenced at once, while the program starts, so the name has to be in
// the key table. Modifiers left out are false.
const ShortcutBinding kControlAltK{{.control = true, .option = true}, shortcut::key_by_name("KeyK")->code};

class ShortcutKeeperTest : public ::testing::Test {
protected:
    void SetUp() override { set_language(Language::English); }
    // A member of the fixture, so it outlives the keepers that the tests make on their stacks from
    // its factory.
    platform::fake::FakeHotKeyDesktop desktop;
};

TEST_F(ShortcutKeeperTest, ANewBindingIsRegisteredBeforeTheOldOneIsLetGo) {
    ShortcutKeeper keeper(shortcut::kDefaultBinding, desktop.factory());
    int registrations = 0;
    keeper.on_registered = [&] { ++registrations; };
    ASSERT_TRUE(keeper.register_in_force());
    // The desktop answers at once here, so the callback has already run when the call returns.
    EXPECT_EQ(registrations, 1);

    auto candidate = keeper.register_candidate(kControlAltK);
    ASSERT_TRUE(candidate) << candidate.error().message();
    EXPECT_EQ(desktop.registered.size(), 2u);  // both, until the save commits
    EXPECT_EQ(keeper.binding(), shortcut::kDefaultBinding);

    keeper.adopt(*candidate);
    EXPECT_EQ(keeper.binding(), kControlAltK);
    EXPECT_TRUE(keeper.registered());
    ASSERT_EQ(desktop.registered.size(), 1u);
    EXPECT_EQ(desktop.registered.begin()->second, *hot_key_combo(kControlAltK));
    // One for the default binding and one for its replacement.
    EXPECT_EQ(registrations, 2);
}

TEST_F(ShortcutKeeperTest, AWithdrawnCandidateLeavesTheOldBindingInForce) {
    ShortcutKeeper keeper(shortcut::kDefaultBinding, desktop.factory());
    ASSERT_TRUE(keeper.register_in_force());
    auto candidate = keeper.register_candidate(kControlAltK);
    ASSERT_TRUE(candidate);
    // The other way a candidate ends: its registration is dropped, and the old binding needs no
    // new one because it was never let go.
    keeper.withdraw(*candidate);
    EXPECT_EQ(keeper.binding(), shortcut::kDefaultBinding);
    ASSERT_EQ(desktop.registered.size(), 1u);
    EXPECT_EQ(desktop.registered.begin()->second, *hot_key_combo(shortcut::kDefaultBinding));
}

TEST_F(ShortcutKeeperTest, RefusalsAndAMissingServiceSayWhy) {
    // The combination is held before the keeper asks for it, as if another application had it.
    desktop.take(*hot_key_combo(kControlAltK));
    ShortcutKeeper keeper(shortcut::kDefaultBinding, desktop.factory());
    auto refused = keeper.register_candidate(kControlAltK);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "Ctrl+Alt+K is unavailable. Choose another shortcut or free it in the other app.");

    platform::fake::FakeHotKeyDesktop broken;
    // Here the service itself can't be made, so no combination is at fault and the message names
    // none, unlike the refusal above.
    broken.creation_fails = true;
    ShortcutKeeper without(shortcut::kDefaultBinding, broken.factory());
    EXPECT_FALSE(without.register_in_force());
    auto failed = without.register_candidate(kControlAltK);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "Couldn’t enable keyboard shortcuts.");
}

TEST_F(ShortcutKeeperTest, OnlyPressesOfTheBindingInForceCount) {
    ShortcutKeeper keeper(shortcut::kDefaultBinding, desktop.factory());
    int presses = 0;
    keeper.on_press = [&] { ++presses; };
    ASSERT_TRUE(keeper.register_in_force());
    auto candidate = keeper.register_candidate(kControlAltK);
    ASSERT_TRUE(candidate);
    // The fake reports true because the candidate is registered with the desktop; the keeper still
    // has to leave it out of the count.
    EXPECT_TRUE(desktop.press(*hot_key_combo(kControlAltK)));  // not in force yet
    EXPECT_TRUE(desktop.press(*hot_key_combo(shortcut::kDefaultBinding)));
    EXPECT_EQ(presses, 1);  // the press counts, its release does not
}

TEST_F(ShortcutKeeperTest, APausedBindingIsLetGoAndComesBackOnlyIfItWasRegistered) {
    ShortcutKeeper keeper(shortcut::kDefaultBinding, desktop.factory());
    // Nothing is registered yet, so this pause has nothing for the resume to bring back.
    keeper.pause();
    keeper.resume();
    EXPECT_TRUE(desktop.registered.empty()) << "not registered before, not registered by a resume";

    ASSERT_TRUE(keeper.register_in_force());
    keeper.pause();
    EXPECT_TRUE(desktop.registered.empty());
    EXPECT_FALSE(keeper.registered());
    keeper.resume();
    EXPECT_TRUE(keeper.registered());
    ASSERT_EQ(desktop.registered.size(), 1u);
    // A second resume without a pause between them must not register the binding twice.
    keeper.resume();
    EXPECT_EQ(desktop.registered.size(), 1u);
}

TEST_F(ShortcutKeeperTest, ABindingTheDesktopAnswersLaterWaitsThenIsInForceOrRefused) {
    desktop.answers_later = true;
    ShortcutKeeper keeper(shortcut::kDefaultBinding, desktop.factory());
    int registrations = 0;
    int refusals = 0;
    int presses = 0;
    keeper.on_registered = [&] { ++registrations; };
    keeper.on_refused = [&] { ++refusals; };
    keeper.on_press = [&] { ++presses; };

    // Asked: nothing missing, nothing in force yet.
    ASSERT_TRUE(keeper.register_in_force());
    EXPECT_TRUE(keeper.waiting());
    EXPECT_FALSE(keeper.registered());
    EXPECT_EQ(registrations, 0);
    // Asking again while waiting is a success and not an error, and the attempts stay at one.
    EXPECT_TRUE(keeper.register_in_force());
    EXPECT_EQ(desktop.attempts, 1) << "a waiting binding is not asked for again";

    // The recorder takes the keys while the desktop is asked, and gives them back.
    keeper.pause();
    EXPECT_FALSE(keeper.waiting());
    // The pending request is taken back too, so no late answer can bring the binding into force
    // during the pause.
    EXPECT_TRUE(desktop.waiting.empty());
    keeper.resume();
    // A binding that was only waiting counts as one to restore, so the resume asks for it anew.
    EXPECT_TRUE(keeper.waiting());

    // An empty result is the desktop's consent: the wait ends and the registration is counted now,
    // not when it was asked for.
    desktop.answer({});
    EXPECT_FALSE(keeper.waiting());
    EXPECT_TRUE(keeper.registered());
    EXPECT_FALSE(keeper.refusal());
    EXPECT_EQ(registrations, 1);
    desktop.press(*hot_key_combo(shortcut::kDefaultBinding));
    EXPECT_EQ(presses, 1);

    // A new binding saved: waits in its turn, and the desktop refuses it.
    auto candidate = keeper.register_candidate(kControlAltK);
    ASSERT_TRUE(candidate);
    // The new binding becomes the keeper's at once, before the desktop has answered for it.
    keeper.adopt(*candidate);
    EXPECT_EQ(keeper.binding(), kControlAltK);
    EXPECT_TRUE(keeper.waiting());
    desktop.answer(fail(Error::plain("refused")));
    EXPECT_FALSE(keeper.waiting());
    EXPECT_FALSE(keeper.registered());
    // The reason is kept for reading after the callback, and the registrations stay at one, from
    // the default binding.
    ASSERT_TRUE(keeper.refusal());
    EXPECT_EQ(keeper.refusal()->chain(), "refused");
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(registrations, 1);
}

TEST(LinuxDisplay, BindingsAreWrittenTheWayTheDesktopWritesThem) {
    struct Case {
        const char* text;
        Language language;
        const char* shown;
    };
    // The order of modifiers is the display's own: "shift+control+alt+meta+KeyK" is shown as
    // "Ctrl+Alt+Shift+Super+K". Of the names only the key's follows the language, as the two Space
    // rows show, and a key without modifiers is written alone.
    const Case cases[] = {
        {"shift+meta+KeyV", Language::English, "Shift+Super+V"},
        {"shift+control+alt+meta+KeyK", Language::English, "Ctrl+Alt+Shift+Super+K"},
        {"control+alt+F5", Language::English, "Ctrl+Alt+F5"},
        {"meta+Space", Language::English, "Super+Space"},
        {"meta+Space", Language::Ukrainian, "Super+Пробіл"},
        {"meta+ArrowUp", Language::English, "Super+Up"},
        {"alt+PageDown", Language::English, "Alt+Page Down"},
        {"control+Enter", Language::English, "Ctrl+Enter"},
        {"control+BracketLeft", Language::English, "Ctrl+["},
        {"F13", Language::English, "F13"},
    };
    for (const Case& c : cases) {
        set_language(c.language);
        auto binding = shortcut::parse_binding(c.text);
        ASSERT_TRUE(binding) << c.text;
        EXPECT_EQ(display_binding_linux(*binding), c.shown) << c.text;
        // The stored text stays the same.
        EXPECT_EQ(shortcut::write_binding(*binding), c.text);
    }
    // The language is shared by the whole process, so it goes back to English for the tests that
    // run afterwards.
    set_language(Language::English);
}

}  // namespace
}  // namespace quill::app
