/*
 * Checks a shortcut binding on its whole way: from a key event or stored text to a binding,
 * through the rules that accept or refuse it, and back to stored or displayed text. The key table
 * underlies all of these, so its lookups and the uniqueness of its entries are tested first. The
 * last tests put raw text into a real history database and load it, which joins parsing and
 * refusal: whatever fails either one gives the default binding.
 */
#include <gtest/gtest.h>

#include <set>

#include "shortcut/binding.h"
#include "shortcut/key_table.h"
#include "shortcut/stored_binding.h"
#include "store/database.h"
#include "store/state.h"
#include "support/temp_dir.h"

namespace quill::shortcut {

// GoogleTest finds this by the namespace of ShortcutBinding, so it has to stay outside the unnamed
// namespace. Inside it, failures would no longer print the binding as readable text.
void PrintTo(const ShortcutBinding& binding, std::ostream* out) { *out << "'" << write_binding(binding) << "'"; }

namespace {

// Zero is a real key code here, so a zero code must not be taken for “no key”.
constexpr std::uint16_t kKeyA = 0;
constexpr std::uint16_t kKeyC = 8;
constexpr std::uint16_t kKeyK = 40;
constexpr std::uint16_t kKeyV = 9;
constexpr std::uint16_t kKeyX = 7;
constexpr std::uint16_t kSpace = 49;
constexpr std::uint16_t kF5 = 96;
constexpr std::uint16_t kArrowUp = 126;
// Has no entry in the key table; the tests use it as the key that must be refused.
constexpr std::uint16_t kEscape = 53;

constexpr Modifiers kNone{};
constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kCommand{.command = true};
constexpr Modifiers kShiftCommand{.shift = true, .command = true};
constexpr Modifiers kAll{.control = true, .option = true, .shift = true, .command = true};

class LanguageGuard : public ::testing::Test {
protected:
    // Runs even when an assertion ends the test early, so Ukrainian can't leak into later tests
    // that compare English text.
    void TearDown() override { set_language(Language::English); }
};

TEST(KeyTable, HasEightyKeysWithUniqueCodesNamesLabelsAndKeysyms) {
    auto keys = key_table();
    ASSERT_EQ(keys.size(), 80u);
    std::set<std::uint16_t> codes;
    std::set<std::string_view> names, labels;
    std::set<std::uint32_t> keysyms;
    int function_keys = 0;
    for (const Key& key : keys) {
        codes.insert(key.code);
        names.insert(key.name);
        labels.insert(key.label.en);
        keysyms.insert(key.keysym);
        function_keys += key.function_key;
        // Compares addresses, not contents: each lookup must return the table's own entry. Two
        // entries sharing a code, name or keysym would fail here for one of them.
        EXPECT_EQ(key_by_code(key.code), &key);
        EXPECT_EQ(key_by_name(key.name), &key);
        EXPECT_EQ(key_by_keysym(key.keysym), &key);
    }
    // A set drops duplicates, so 80 entries in each means that no two keys share a value.
    EXPECT_EQ(codes.size(), 80u);
    EXPECT_EQ(names.size(), 80u);
    EXPECT_EQ(labels.size(), 80u);
    EXPECT_EQ(keysyms.size(), 80u);
    EXPECT_EQ(function_keys, 20);
    EXPECT_EQ(key_by_code(kEscape), nullptr);
    EXPECT_EQ(key_by_code(10), nullptr);
    EXPECT_EQ(key_by_name("Escape"), nullptr);
    // A capital letter's keysym finds the key too, the same entry as the key code for V.
    EXPECT_EQ(key_by_keysym('V'), key_by_code(kKeyV));
}

TEST(BindingText, EveryKeyWithEveryModifierSetReadsBackTheSame) {
    for (const Key& key : key_table()) {
        // Each bit of mask stands for one modifier: 5, for example, is control with shift. Sixteen
        // masks for each of 80 keys make 1280 round trips, including combinations that
        // validate_binding would refuse, since reading and writing don't judge.
        for (int mask = 0; mask < 16; ++mask) {
            ShortcutBinding binding{{.control = (mask & 1) != 0,
                                     .option = (mask & 2) != 0,
                                     .shift = (mask & 4) != 0,
                                     .command = (mask & 8) != 0},
                                    key.code};
            std::string text = write_binding(binding);
            EXPECT_EQ(parse_binding(text), binding) << text;
        }
    }
}

TEST(BindingText, IsWrittenInTheFixedModifierOrder) {
    // The stored order is shift, control, alt, meta, whatever order was typed. Option is written
    // as alt and command as meta. The displayed order differs, see display_binding below.
    EXPECT_EQ(write_binding(kDefaultBinding), "shift+meta+KeyV");
    EXPECT_EQ(write_binding({kAll, kKeyK}), "shift+control+alt+meta+KeyK");
    EXPECT_EQ(write_binding({{.control = true, .option = true}, kF5}), "control+alt+F5");
    EXPECT_EQ(write_binding({kNone, 105}), "F13");
}

struct ParseCase {
    std::string text;
    // Empty means the text is refused. LoadShortcut reuses this struct, where empty means that the
    // default is loaded instead.
    std::optional<ShortcutBinding> binding;
};

class ParseBinding : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseBinding, ReadsOrRefusesTheText) {
    EXPECT_EQ(parse_binding(GetParam().text), GetParam().binding) << "'" << GetParam().text << "'";
}

// Letter case is ignored, blanks around the parts of a “+” text are dropped, a repeated modifier
// does no harm, and several names stand for command. Exactly one key is required and it comes
// last: “meta+KeyV+shift” and “shift+meta” are both refused. Empty parts are refused as well, and
// so is a bare “V”, because the key's name is KeyV.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseBinding,
    ::testing::Values(ParseCase{"shift+meta+KeyV", kDefaultBinding}, ParseCase{"SHIFT + CMD + keyv", kDefaultBinding},
                      ParseCase{" command+shift+KeyV ", kDefaultBinding},
                      ParseCase{"Super+Shift+KeyV", kDefaultBinding},
                      ParseCase{"shift+shift+meta+KeyV", kDefaultBinding},
                      ParseCase{"ctrl+OPTION+arrowup", ShortcutBinding{{.control = true, .option = true}, kArrowUp}},
                      ParseCase{"CmdOrCtrl+Space", ShortcutBinding{kCommand, kSpace}},
                      ParseCase{"cmdorcontrol+Space", ShortcutBinding{kCommand, kSpace}},
                      ParseCase{"CommandOrCtrl+Space", ShortcutBinding{kCommand, kSpace}},
                      ParseCase{"commandorcontrol+Space", ShortcutBinding{kCommand, kSpace}},
                      ParseCase{"f5", ShortcutBinding{kNone, kF5}}, ParseCase{"KeyA", ShortcutBinding{kNone, kKeyA}},
                      // Without a "+" nothing is trimmed.
                      ParseCase{" f5", std::nullopt}, ParseCase{"f5 ", std::nullopt},
                      ParseCase{"shift+meta", std::nullopt}, ParseCase{"meta+KeyV+KeyC", std::nullopt},
                      ParseCase{"meta+KeyV+shift", std::nullopt}, ParseCase{"meta++KeyV", std::nullopt},
                      ParseCase{"meta+KeyV+", std::nullopt}, ParseCase{"+KeyV", std::nullopt},
                      ParseCase{"meta+ +KeyV", std::nullopt}, ParseCase{"meta+Escape", std::nullopt},
                      ParseCase{"hyper+KeyV", std::nullopt}, ParseCase{"", std::nullopt}, ParseCase{"+", std::nullopt},
                      ParseCase{"shift", std::nullopt}, ParseCase{"meta+V", std::nullopt}));

TEST(ValidateBinding, GivesTheFirstRuleThatFails) {
    struct Case {
        ShortcutBinding binding;
        std::string message;  // empty: accepted
    };
    // A function key may stand alone, while other keys need command, option or control; shift is
    // not enough. Command alone with C, X or V stays with the clipboard, but a further option or
    // control frees the key. Escape without modifiers breaks two rules and gets “Choose another
    // key”, so the key table is consulted before the modifiers.
    const Case cases[] = {
        {{kNone, kF5}, ""},
        {{kShift, kF5}, ""},
        {{kCommand, kKeyA}, ""},
        {kDefaultBinding, ""},
        {{{.control = true, .option = true}, kSpace}, ""},
        {{kCommand, kArrowUp}, ""},
        {{{.option = true, .command = true}, kKeyC}, ""},
        {{{.control = true, .command = true}, kKeyX}, ""},
        {{kNone, kKeyA}, "Add ⌘, ⌥, or ⌃"},
        {{kShift, kKeyA}, "Add ⌘, ⌥, or ⌃"},
        {{kCommand, kKeyC}, "Keep ⌘C, ⌘X, and ⌘V for the clipboard"},
        {{kCommand, kKeyX}, "Keep ⌘C, ⌘X, and ⌘V for the clipboard"},
        {{kCommand, kKeyV}, "Keep ⌘C, ⌘X, and ⌘V for the clipboard"},
        {{kCommand, kEscape}, "Choose another key"},
        {{kNone, kEscape}, "Choose another key"},
    };
    for (const Case& c : cases) {
        auto verdict = validate_binding(c.binding);
        // An accepted binding is turned into the empty string, so that one comparison covers both
        // outcomes.
        EXPECT_EQ(verdict ? std::string() : verdict.error().message(), c.message) << write_binding(c.binding);
    }
}

// The recorder and the stored row share this verdict, so a row the recorder would refuse is
// never grabbed desktop-wide.
TEST(DesktopRefusal, AddsCtrlWithTheClipboardKeysToTheRules) {
    // A whole binding, Ctrl with V, unlike the modifier sets kShift and kCommand.
    const ShortcutBinding kControl{{.control = true}, kKeyV};
    struct Case {
        ShortcutBinding binding;
        std::optional<Refusal> refusal;
    };
    // Ctrl alone is refused with C, V and X, but Ctrl with shift only with C and V, so
    // Ctrl+Shift+X passes. Adding option lifts the refusal: Ctrl+Alt+Shift+V is accepted.
    const Case cases[] = {
        {kDefaultBinding, std::nullopt},
        {{kNone, kF5}, std::nullopt},
        {{{.control = true}, kKeyA}, std::nullopt},
        {{{.control = true, .shift = true}, kKeyV}, Refusal::TerminalClipboardKey},
        {{{.control = true, .shift = true}, kKeyC}, Refusal::TerminalClipboardKey},
        {{{.control = true, .shift = true}, kKeyX}, std::nullopt},
        {{{.control = true, .option = true, .shift = true}, kKeyV}, std::nullopt},
        {{{.control = true, .option = true}, kKeyC}, std::nullopt},
        {{{.control = true, .command = true}, kKeyX}, std::nullopt},
        {kControl, Refusal::ClipboardKey},
        {{{.control = true}, kKeyC}, Refusal::ClipboardKey},
        {{{.control = true}, kKeyX}, Refusal::ClipboardKey},
        {{kCommand, kKeyV}, Refusal::SuperClipboardKey},
        {{kCommand, kKeyC}, Refusal::SuperClipboardKey},
        {{kShift, kKeyA}, Refusal::NeedsModifier},
        {{kNone, kKeyA}, Refusal::NeedsModifier},
        {{kCommand, kEscape}, Refusal::NotInKeyTable},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(desktop_refusal(c.binding), c.refusal) << write_binding(c.binding);
        // Whatever validate_binding refuses is refused here too.
        if (!validate_binding(c.binding)) {
            EXPECT_TRUE(desktop_refusal(c.binding)) << write_binding(c.binding);
        }
    }
}

TEST_F(LanguageGuard, DisplayPutsModifiersInOrderBeforeTheLabel) {
    EXPECT_EQ(display_binding(kDefaultBinding), "⇧⌘V");
    EXPECT_EQ(display_binding({{.control = true, .option = true}, kF5}), "⌃⌥F5");
    EXPECT_EQ(display_binding({kAll, kKeyK}), "⌃⌥⇧⌘K");
    EXPECT_EQ(display_binding({kCommand, kSpace}), "⌘Space");
    EXPECT_EQ(display_binding({kCommand, 42}), "⌘\\");
    EXPECT_EQ(display_binding({kShift, 36}), "⇧↩");
    // Only labels that are words change with the language: Space is translated, while V and the
    // modifier signs stay.
    set_language(Language::Ukrainian);
    EXPECT_EQ(display_binding({kCommand, kSpace}), "⌘Пробіл");
    EXPECT_EQ(display_binding(kDefaultBinding), "⇧⌘V");
}

TEST(BindingFromEvent, TakesOnlyTheFourModifierFlags) {
    constexpr std::uint64_t kCapsLock = 1u << 16;
    constexpr std::uint64_t kNumericPad = 1u << 21;
    constexpr std::uint64_t kFunction = 1u << 23;
    auto plain = binding_from_event({kShiftFlag | kCommandFlag, kKeyV});
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, kDefaultBinding);
    // Caps lock, the function and keypad flags and the low byte must all be masked out. If one got
    // through, the same keys would give a different binding depending on the keyboard's state.
    auto noisy = binding_from_event({kShiftFlag | kCommandFlag | kCapsLock | kFunction | kNumericPad | 0xFF, kKeyV});
    ASSERT_TRUE(noisy);
    EXPECT_EQ(*noisy, kDefaultBinding);
    auto all = binding_from_event({kControlFlag | kOptionFlag | kShiftFlag | kCommandFlag, kKeyK});
    ASSERT_TRUE(all);
    EXPECT_EQ(*all, (ShortcutBinding{kAll, kKeyK}));

    // A key outside the table fails already at conversion. A key that merely lacks a modifier
    // converts, and the refusal is left to validate_binding.
    auto escape = binding_from_event({kCommandFlag, kEscape});
    ASSERT_FALSE(escape);
    EXPECT_EQ(escape.error().message(), "Choose another key");
    // Recording A alone is readable but refused.
    auto bare = binding_from_event({0, kKeyA});
    ASSERT_TRUE(bare);
    EXPECT_EQ(validate_binding(*bare).error().message(), "Add ⌘, ⌥, or ⌃");
}

class LoadShortcut : public ::testing::TestWithParam<ParseCase> {};

TEST_P(LoadShortcut, FallsBackToTheDefaultSilentlyAndLeavesTheRow) {
    test::TempDir dir;
    auto db = store::open_history(dir.path());
    ASSERT_TRUE(db) << db.error().chain();
    // Writes the text as it is, without checking it, which is how unreadable rows get into the
    // table for this test.
    ASSERT_TRUE(store::write_shortcut_binding(*db, GetParam().text));
    auto loaded = load_shortcut(*db);
    ASSERT_TRUE(loaded) << loaded.error().chain();
    EXPECT_EQ(*loaded, GetParam().binding.value_or(kDefaultBinding)) << GetParam().text;
    // Loading must not repair the row: the text stays as written even when the default was used in
    // its place.
    EXPECT_EQ(store::read_shortcut_binding(*db).value(), std::optional<std::string>{GetParam().text});
}

// Some of these rows parse well and still give the default, because the rules refuse them:
// “meta+KeyC”, “KeyA” and “control+KeyV”. The last case shows that option makes Ctrl+Shift+V
// acceptable again.
INSTANTIATE_TEST_SUITE_P(
    Rows, LoadShortcut,
    ::testing::Values(ParseCase{"shift+meta+KeyV", kDefaultBinding},
                      ParseCase{"control+alt+F5", ShortcutBinding{{.control = true, .option = true}, kF5}},
                      ParseCase{"f5", ShortcutBinding{kNone, kF5}}, ParseCase{" f5", std::nullopt},
                      ParseCase{"meta+KeyC", std::nullopt}, ParseCase{"KeyA", std::nullopt},
                      ParseCase{"meta+KeyV+KeyC", std::nullopt}, ParseCase{"meta+Escape", std::nullopt},
                      ParseCase{"", std::nullopt}, ParseCase{"control+KeyV", std::nullopt},
                      ParseCase{"control+KeyC", std::nullopt}, ParseCase{"CTRL+keyx", std::nullopt},
                      ParseCase{"shift+control+KeyV", std::nullopt},
                      ParseCase{"shift+control+alt+KeyV",
                                ShortcutBinding{{.control = true, .option = true, .shift = true}, kKeyV}}));

TEST(LoadShortcut, EmptyTableGivesTheDefaultAndADatabaseErrorFails) {
    test::TempDir dir;
    auto db = store::open_history(dir.path());
    ASSERT_TRUE(db);
    EXPECT_EQ(load_shortcut(*db).value(), kDefaultBinding);
    // Without the table the read itself fails. That has to surface as an error and must not pass
    // for a missing row, which gives the default.
    ASSERT_TRUE(db->exec("DROP TABLE history_shortcut"));
    EXPECT_FALSE(load_shortcut(*db));
}

}  // namespace
}  // namespace quill::shortcut
