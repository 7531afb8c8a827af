/*
 * Checks which command a key press gives in the panel and which entries the clip actions menu
 * lists. Each key row goes through one parameterised test that asks panel_key_command twice, with
 * the search field empty and with text in it. The menu tests hand a ClipRecord, or none, and
 * kSpaces to clip_actions_menu and compare flattened titles, so order and separators count as much
 * as wording. Titles come in the interface language, which two of these tests set through a
 * ScopedLanguage that restores the old one.
 */
#include <gtest/gtest.h>

#include "language_guard.h"
#include "panel/actions_menu.h"
#include "panel/panel_keys.h"

namespace quill::panel {
namespace {

using enum PanelCommand;

// The second member stays 0 because only digit() gives a number. The flags are positional, so
// key(PanelKey::O, true, false, true) is Ctrl+Alt+O.
KeyPress key(PanelKey which, bool ctrl = false, bool shift = false, bool alt = false, bool super = false) {
    return {which, 0, ctrl, shift, alt, super};
}
// Ctrl is held in every press made here: digit(3, true) is Ctrl+Alt+3.
KeyPress digit(int n, bool alt = false) { return {PanelKey::Digit, n, true, false, alt, false}; }

// The name becomes part of the GoogleTest test name, so it must be unique in the table and hold
// only letters, digits and underscores.
struct KeyCase {
    const char* name;
    KeyPress press;
    // The command with an empty search field, and with "abc" typed into it.
    std::optional<KeyCommand> empty;
    // An empty optional means that the panel has no command for the press.
    std::optional<KeyCommand> typed;
};

// Needs no body: it only ties TEST_P and the table below to the same parameter type.
class PanelKeys : public testing::TestWithParam<KeyCase> {};

// The second argument says whether the search field is empty. The Space row shows why it matters:
// true gives Preview, false gives no command, so a space can be typed into a search.
TEST_P(PanelKeys, SameTableWithAndWithoutText) {
    const KeyCase& c = GetParam();
    EXPECT_EQ(panel_key_command(c.press, true), c.empty);
    EXPECT_EQ(panel_key_command(c.press, false), c.typed);
}

const std::optional<KeyCommand> kNone;

// Quick picks count from zero: Ctrl+1 gives 0 and Ctrl+9 gives 8. Alt does not disturb them, while
// an extra Shift, Alt or Super leaves Ctrl+O without a command. Left, Right, Home and End lose
// their command once text is typed, but with Alt held they move the selection in both states.
INSTANTIATE_TEST_SUITE_P(
    Table, PanelKeys,
    testing::Values(
        KeyCase{"CtrlF", key(PanelKey::F, true), KeyCommand{FocusSearch}, KeyCommand{FocusSearch}},
        // Ctrl+C copies the clip only when the field has nothing to copy itself.
        KeyCase{"CtrlC", key(PanelKey::C, true), KeyCommand{CopyClip}, kNone},
        KeyCase{"Ctrl1", digit(1), KeyCommand{QuickPick, 0}, KeyCommand{QuickPick, 0}},
        KeyCase{"Ctrl9", digit(9), KeyCommand{QuickPick, 8}, KeyCommand{QuickPick, 8}},
        KeyCase{"AltCtrl3", digit(3, true), KeyCommand{QuickPick, 2}, KeyCommand{QuickPick, 2}},
        KeyCase{"CtrlO", key(PanelKey::O, true), KeyCommand{OpenClip}, KeyCommand{OpenClip}},
        KeyCase{"CtrlShiftO", key(PanelKey::O, true, true), kNone, kNone},
        KeyCase{"CtrlAltO", key(PanelKey::O, true, false, true), kNone, kNone},
        KeyCase{"CtrlSuperO", key(PanelKey::O, true, false, false, true), kNone, kNone},
        KeyCase{"CtrlComma", key(PanelKey::Comma, true), KeyCommand{Settings}, KeyCommand{Settings}},
        // Ctrl+Backspace deletes the clip; with text, the field's last word.
        KeyCase{"CtrlBackspace", key(PanelKey::Backspace, true), KeyCommand{DeleteClip}, kNone},
        // Ctrl+V pastes into the search field; Ctrl with other keys is the field's too.
        KeyCase{"CtrlOther", key(PanelKey::Other, true), kNone, kNone},
        KeyCase{"CtrlReturn", key(PanelKey::Return, true), kNone, kNone},
        KeyCase{"Return", key(PanelKey::Return), KeyCommand{Paste}, KeyCommand{Paste}},
        KeyCase{"ShiftReturn", key(PanelKey::Return, false, true), KeyCommand{PastePlainText},
                KeyCommand{PastePlainText}},
        KeyCase{"KeypadEnter", key(PanelKey::KeypadEnter), KeyCommand{Paste}, KeyCommand{Paste}},
        KeyCase{"ShiftKeypadEnter", key(PanelKey::KeypadEnter, false, true), KeyCommand{PastePlainText},
                KeyCommand{PastePlainText}},
        KeyCase{"Space", key(PanelKey::Space), KeyCommand{Preview}, kNone},
        KeyCase{"Escape", key(PanelKey::Escape), KeyCommand{ClosePanel}, KeyCommand{ClosePanel}},
        KeyCase{"Left", key(PanelKey::Left), KeyCommand{SelectPrevious}, kNone},
        KeyCase{"Right", key(PanelKey::Right), KeyCommand{SelectNext}, kNone},
        KeyCase{"AltLeft", key(PanelKey::Left, false, false, true), KeyCommand{SelectPrevious},
                KeyCommand{SelectPrevious}},
        KeyCase{"AltRight", key(PanelKey::Right, false, false, true), KeyCommand{SelectNext}, KeyCommand{SelectNext}},
        KeyCase{"Up", key(PanelKey::Up), KeyCommand{SelectPrevious}, KeyCommand{SelectPrevious}},
        KeyCase{"Down", key(PanelKey::Down), KeyCommand{SelectNext}, KeyCommand{SelectNext}},
        KeyCase{"LetterWithoutCtrl", key(PanelKey::F), kNone, kNone},
        KeyCase{"Backspace", key(PanelKey::Backspace), kNone, kNone},
        // Home and End go to the first and last card, or move the caret in the text.
        KeyCase{"Home", key(PanelKey::Home), KeyCommand{SelectFirst}, kNone},
        KeyCase{"End", key(PanelKey::End), KeyCommand{SelectLast}, kNone},
        KeyCase{"AltHome", key(PanelKey::Home, false, false, true), KeyCommand{SelectFirst}, KeyCommand{SelectFirst}},
        KeyCase{"AltEnd", key(PanelKey::End, false, false, true), KeyCommand{SelectLast}, KeyCommand{SelectLast}},
        // The context-menu key and Shift+F10 open the clip actions; F10 alone is not ours.
        KeyCase{"Menu", key(PanelKey::Menu), KeyCommand{ClipActions}, KeyCommand{ClipActions}},
        KeyCase{"ShiftF10", key(PanelKey::F10, false, true), KeyCommand{ClipActions}, KeyCommand{ClipActions}},
        KeyCase{"F10", key(PanelKey::F10), kNone, kNone}),
    [](const testing::TestParamInfo<KeyCase>& param) { return std::string(param.param.name); });

// Sets just the id and kind. A test that needs a link's host or a pinned clip sets that field
// itself.
store::ClipRecord record(std::string kind) {
    store::ClipRecord out;
    out.id = 5;
    out.kind = std::move(kind);
    return out;
}

// Flattens one level only: a submenu shows up as its own title, and its entries have to be checked
// separately. Separators become "-" so that their places are compared too.
std::vector<std::string> titles(const std::vector<MenuEntry>& menu) {
    std::vector<std::string> out;
    for (const MenuEntry& entry : menu) out.push_back(entry.kind == MenuEntry::Kind::Separator ? "-" : entry.title);
    return out;
}

// The first space carries the stored name constant, yet the tests expect "Favorites" in English
// and "Обране" in Ukrainian, so its label has to follow the language.
const std::vector<store::Space> kSpaces{{1, std::string(store::kFavoritesName), 0}, {7, "Recipes", 0}};

TEST(ClipActionsMenu, ItemsFollowTheClip) {
    // Must outlive the last comparison in the test, since its destructor switches the language
    // back.
    test::ScopedLanguage english(Language::English);
    // A shortcut is part of the title itself, set off by four spaces, so a changed gap fails the
    // comparison as well.
    const std::vector<std::string> common{"Paste", "Copy", "Paste as Plain Text    Shift+Return", "Preview    Space",
                                          "Name Clip…"};
    // Works on a copy of the common five, so one call leaves nothing behind for the next. The
    // middle part holds what depends on the kind of clip.
    auto with = [&](std::initializer_list<const char*> middle, std::initializer_list<const char*> tail) {
        std::vector<std::string> out = common;
        out.insert(out.end(), middle.begin(), middle.end());
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    };

    // A text clip: no link or image items; with a space selected the two space items come last.
    EXPECT_EQ(titles(clip_actions_menu(record("text"), kSpaces, true)),
              with({}, {"-", "Pin to Space", "-", "Delete Clip…", "Rename Space…", "Delete This Space…"}));

    auto link = record("url");
    link.web_host = "example.org";
    EXPECT_EQ(titles(clip_actions_menu(link, kSpaces, false)),
              with({"Open in Browser    Ctrl+O"}, {"-", "Pin to Space", "-", "Delete Clip…"}));

    // The file item takes the same slot and the same Ctrl+O as the link item above.
    EXPECT_EQ(titles(clip_actions_menu(record("file"), kSpaces, false)),
              with({"Show in File Manager    Ctrl+O"}, {"-", "Pin to Space", "-", "Delete Clip…"}));

    auto pinned_image = record("image");
    // Pinned to Recipes, which is what brings "Unpin" into the expected list; the clips above keep
    // the default space and have none.
    pinned_image.space = 7;
    auto image_menu = clip_actions_menu(pinned_image, kSpaces, false);
    EXPECT_EQ(titles(image_menu),
              with({"Recognize Text", "Save Image…"}, {"-", "Pin to Space", "Unpin", "-", "Delete Clip…"}));

    // Index 8 follows from the list above: five common entries at 0 to 4, two image items at 5 and
    // 6, a separator at 7. The reference points into image_menu, so the menu needs a name that
    // lives on.
    const MenuEntry& pin = image_menu[8];
    ASSERT_EQ(pin.kind, MenuEntry::Kind::Submenu);
    // An assertion that stops the test, because the lines below index the submenu. Both spaces are
    // offered, even the one the clip is already in.
    ASSERT_EQ(pin.submenu.size(), 2u);
    EXPECT_EQ(pin.submenu[0].title, "Favorites");
    EXPECT_EQ(pin.submenu[1].space, 7);
    EXPECT_EQ(pin.submenu[1].action, ClipAction::PinToSpace);
}

// With no clip there is no separator ahead of the space items either, and with no space selected
// nothing is left at all.
TEST(ClipActionsMenu, VanishedClipLeavesOnlyTheSpaceItems) {
    EXPECT_EQ(titles(clip_actions_menu(std::nullopt, kSpaces, true)),
              (std::vector<std::string>{"Rename Space…", "Delete This Space…"}));
    EXPECT_TRUE(clip_actions_menu(std::nullopt, kSpaces, false).empty());
}

TEST(ClipActionsMenu, Ukrainian) {
    test::ScopedLanguage ukrainian(Language::Ukrainian);
    auto menu = clip_actions_menu(record("file"), kSpaces, false);
    EXPECT_EQ(menu[0].title, "Вставити");
    // The shortcut text stays as it is in English. Entry 6 is the separator, which puts the
    // submenu at 7.
    EXPECT_EQ(menu[5].title, "Показати у файловому менеджері    Ctrl+O");
    EXPECT_EQ(menu[7].submenu[0].title, "Обране");
}

}  // namespace
}  // namespace quill::panel
