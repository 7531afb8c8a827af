/*
 * Drives the settings window through real key and mouse events and checks what reaches the user,
 * the history, the shortcut keeper and the faked desktop. Most tests hand the fixture's run() a
 * list of steps, one for each time the window waits for input, then look at the returned outcome
 * and at the fakes. Anything a test changes on a fake must be set before run(), which builds a new
 * window from the present state. The last part needs no window: it feeds hand-built key events
 * straight to the conversion the desktop's keys go through.
 */
#include <QTest>

#include "settings_fixture.h"
#include "store/state.h"

namespace quill::settings::qt {
namespace {

using settings::Limit;
using test::SettingsWindowTest;

// The flags start with Ctrl and Alt, and the key is an X keysym, here F5's. This is the desktop's
// side of a shortcut; the binding side names the same key by table code 96, so the tests using
// both also pin the translation.
constexpr platform::HotKeyCombo kCtrlAltF5{true, true, false, false, 0xffc2};

// Gives nullopt while no binding has been written, which is how the tests tell "still on the
// default" from "the default was stored".
std::optional<std::string> stored_binding(store::Connection& history) {
    return store::read_shortcut_binding(history).value();
}

// Replaces the field's text as a user would: the first key overwrites the selection. Key events
// pass through the field's validation and edit signals, which setText would skip. An empty text
// sends no key and so leaves the old content in place.
void type_into(QLineEdit* field, const QString& text) {
    field->selectAll();
    QTest::keyClicks(field, text);
}

// The click starts recording and the key ends it if the combination is accepted. QTest presses the
// modifier keys themselves ahead of the key, so the recorder has to wait through those presses
// without taking or refusing them.
void record(ShortcutRecorder* recorder, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    recorder->click();
    QTest::keyClick(recorder, key, modifiers);
}

// Pins the layout to the pixel. The numbers hang together: Save ends at 372 + 110 = 482, the tabs'
// right edge (14 + 468), which leaves the same margin of 14 in a width of 496. Moving one part
// means changing several of these lines.
TEST_F(SettingsWindowTest, TheWindowIsAsDrawn) {
    run({[](SettingsDialog& d) {
        EXPECT_EQ(d.size(), QSize(496, 366));
        EXPECT_EQ(d.windowTitle(), "Quillstack Settings");
        EXPECT_EQ(d.tabs()->count(), 5);
        EXPECT_EQ(d.tabs()->tabText(3), "Permissions");
        EXPECT_EQ(d.tabs()->geometry(), QRect(14, 14, 468, 300));
        EXPECT_EQ(d.cancel_button()->geometry(), QRect(258, 324, 110, 30));
        EXPECT_EQ(d.save_button()->geometry(), QRect(372, 324, 110, 30));
        EXPECT_TRUE(d.save_button()->isDefault());
        EXPECT_EQ(d.recorder()->text(), "Change…   Shift+Super+V");
        EXPECT_FALSE(d.shortcut_unavailable()->isVisibleTo(&d));
        EXPECT_FALSE(d.approval_button()->isVisibleTo(&d));
        EXPECT_FALSE(d.import_button()->isVisibleTo(&d)) << "no import to start";
        EXPECT_EQ(d.limit(Limit::Clips).field()->text(), "1000");
        EXPECT_TRUE(d.statistics()->text().startsWith("Clips: 0 · ")) << d.statistics()->text().toStdString();
        EXPECT_FALSE(d.statistics()->text().contains("Oldest")) << "an empty history has no oldest clip";
        d.reject();
    }});
}

// Edits a limit, a switch and the shortcut, then leaves in each of three ways. The runs share one
// history and one keeper, so something written by an earlier ending would still show in the later
// rounds.
TEST_F(SettingsWindowTest, EscapeCancelAndCloseWriteNothingWhateverWasEdited) {
    auto edit = [](SettingsDialog& d) {
        type_into(d.limit(Limit::Clips).field(), "25");
        d.copy_only()->setChecked(true);
        record(d.recorder(), Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier);
    };
    std::vector<Step> endings = {
        [&](SettingsDialog& d) {
            edit(d);
            QTest::keyClick(&d, Qt::Key_Escape);
        },
        [&](SettingsDialog& d) {
            edit(d);
            d.cancel_button()->click();
        },
        [&](SettingsDialog& d) {
            edit(d);
            d.close();
        },
    };
    for (const Step& ending : endings) {
        EXPECT_TRUE(run({ending}).cancelled());
        // One loop means the ending itself closed the window; a second would mean the fixture's
        // fallback had to cancel it.
        EXPECT_EQ(loops, 1u);
        EXPECT_EQ(store::load_preferences(history()).value(), store::Preferences{});
        EXPECT_EQ(stored_binding(history()), std::nullopt);
        EXPECT_EQ(keeper->binding(), shortcut::kDefaultBinding);
        EXPECT_TRUE(keeper->registered()) << "the grab let go while recording is back";
    }
    // Leaving with unsaved edits asks no question either.
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(SettingsWindowTest, ReturnSavesTheLimitsAndTheTheme) {
    auto outcome = run({[](SettingsDialog& d) {
        type_into(d.limit(Limit::Clips).field(), "250");
        d.theme_popup()->setCurrentIndex(2);
        // The key goes to the field, not to a button: the field lets Return through to the dialog,
        // which presses its default button, Save.
        QTest::keyClick(d.limit(Limit::Clips).field(), Qt::Key_Return);
    }});
    ASSERT_FALSE(outcome.cancelled());
    EXPECT_EQ(outcome.saved->preferences.clip_limit, 250u);
    EXPECT_EQ(outcome.saved->appearance.theme, app::ThemeSetting::Dark);
    EXPECT_FALSE(outcome.saved->restart_after_paste_grant);
    EXPECT_EQ(store::load_preferences(history()).value().clip_limit, 250u);
}

// 7 is below the minimum of 8, so the first save is refused and the second step runs in the same
// window; 64 then passes.
TEST_F(SettingsWindowTest, AFailedSaveKeepsTheWindowOpenWithItsEdits) {
    auto outcome = run({
        [](SettingsDialog& d) {
            type_into(d.limit(Limit::HistorySize).field(), "7");
            d.save_button()->click();
        },
        [](SettingsDialog& d) {
            EXPECT_EQ(d.limit(Limit::HistorySize).field()->text(), "7") << "the edit survives";
            type_into(d.limit(Limit::HistorySize).field(), "64");
            d.save_button()->click();
        },
    });
    ASSERT_FALSE(outcome.cancelled());
    // Without this count, a window that closed after the first save would skip the second step and
    // its checks unnoticed.
    EXPECT_EQ(loops, 2u);
    EXPECT_EQ(alert_texts(), std::vector<std::string>{"Couldn’t Save Settings | “History size, MiB”. The minimum is 8. "
                                                      "Choose Unlimited to remove the limit."});
    EXPECT_EQ(store::load_preferences(history()).value().history_limit_mib, 64u);
}

// Looks at the window from inside the alert, through the fake's hook. There is no second step, so
// once the alert is over the fixture's fallback cancels the window.
TEST_F(SettingsWindowTest, TheWindowStaysOnTheScreenUnderItsAlert) {
    std::vector<bool> shown_under;
    run({[&](SettingsDialog& d) {
        dialogs.while_open = [&] { shown_under.push_back(d.isVisible()); };
        type_into(d.limit(Limit::HistorySize).field(), "7");
        d.save_button()->click();
    }});
    // The hook holds references to the dialog and to a local vector. The dialog is gone once run()
    // returns, so the hook must not be called again.
    dialogs.while_open = nullptr;
    EXPECT_EQ(shown_under, std::vector<bool>{true}) << "the window was hidden while its alert showed";
    EXPECT_EQ(alert_texts().size(), 1u);
}

// The recorder accepts the combination, since it is a valid one; the refusal comes with the save.
// The copy-only switch is changed too, to show that one refused part keeps the others from being
// stored.
TEST_F(SettingsWindowTest, ACombinationHeldElsewhereIsRefusedAndNothingIsStored) {
    hot_keys.take(kCtrlAltF5);
    auto outcome = run({
        [](SettingsDialog& d) {
            record(d.recorder(), Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier);
            d.copy_only()->setChecked(true);
            d.save_button()->click();
        },
        [](SettingsDialog& d) {
            EXPECT_EQ(d.recorder()->text(), "Change…   Ctrl+Alt+F5") << "the recorder keeps the new binding";
            d.reject();
        },
    });
    EXPECT_TRUE(outcome.cancelled());
    EXPECT_EQ(alert_texts(), std::vector<std::string>{"Couldn’t Save Settings | Ctrl+Alt+F5 is unavailable. Choose "
                                                      "another shortcut or free it in the other app."});
    EXPECT_EQ(stored_binding(history()), std::nullopt);
    EXPECT_FALSE(store::load_preferences(history()).value().copy_only);
    EXPECT_EQ(keeper->binding(), shortcut::kDefaultBinding);
    EXPECT_TRUE(keeper->registered());
}

TEST_F(SettingsWindowTest, ANewShortcutReplacesTheOldOneOnSave) {
    auto outcome = run({[](SettingsDialog& d) {
        record(d.recorder(), Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier);
        d.save_button()->click();
    }});
    ASSERT_FALSE(outcome.cancelled());
    EXPECT_EQ(stored_binding(history()), "control+alt+F5");
    // Alt is called option in a binding, and 96 is F5's code in the key table.
    EXPECT_EQ(keeper->binding(), (shortcut::ShortcutBinding{{.control = true, .option = true}, 96}));
    ASSERT_EQ(hot_keys.registered.size(), 1u) << "the old binding is let go";
    EXPECT_EQ(hot_keys.registered.begin()->second, kCtrlAltF5);
}

// Recording lets the grab go and has to take it back, which costs one registration attempt. The
// count is read after SetUp, whose own registration is therefore left out.
TEST_F(SettingsWindowTest, RecordingTheSameBindingAgainWritesNoRow) {
    int attempts = hot_keys.attempts;
    auto outcome = run({[](SettingsDialog& d) {
        record(d.recorder(), Qt::Key_V, Qt::ShiftModifier | Qt::MetaModifier);
        d.save_button()->click();
    }});
    ASSERT_FALSE(outcome.cancelled());
    EXPECT_EQ(stored_binding(history()), std::nullopt);
    EXPECT_EQ(hot_keys.attempts, attempts + 1) << "registered again once after recording, never by the save";
}

// One key press sent to a recorder that is already listening, with the title and state it must
// leave behind.
struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* title;
    // True when the press was refused or was only a modifier, so the recorder goes on listening;
    // false when it was accepted or Escape gave up.
    bool still_recording;
};

// The fixture is already a test class, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class RecorderKeys : public SettingsWindowTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(RecorderKeys, TitleAndState) {
    const KeyCase& c = GetParam();
    run({[&](SettingsDialog& d) {
        ShortcutRecorder* recorder = d.recorder();
        recorder->click();
        EXPECT_EQ(recorder->text(), "Press a shortcut…");
        EXPECT_TRUE(hot_keys.registered.empty()) << "the grab is let go while recording";
        QTest::keyClick(recorder, c.key, c.modifiers);
        EXPECT_EQ(recorder->text(), c.title);
        EXPECT_EQ(recorder->recording(), c.still_recording);
        d.reject();
    }});
}

// The modifiers are judged as an exact set: Super+V is refused while the default Shift+Super+V
// stands. A function key needs no modifier, a letter needs more than Shift. QTest's events carry
// no native keysym, so these rows exercise the Qt key alone, as with Key_Exclam, which must come
// back as 1. Names become part of the test names and must be unique, with letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(
    SettingsWindow, RecorderKeys,
    ::testing::Values(KeyCase{"Escape", Qt::Key_Escape, Qt::NoModifier, "Change…   Shift+Super+V", false},
                      KeyCase{"EscapeWithSuper", Qt::Key_Escape, Qt::MetaModifier, "Change…   Shift+Super+V", false},
                      KeyCase{"KeyOutsideTheTable", Qt::Key_Insert, Qt::ControlModifier, "Choose another key", true},
                      KeyCase{"NoModifier", Qt::Key_A, Qt::NoModifier, "Add Ctrl, Alt, or Super", true},
                      KeyCase{"ShiftAlone", Qt::Key_A, Qt::ShiftModifier, "Add Ctrl, Alt, or Super", true},
                      KeyCase{"SuperV", Qt::Key_V, Qt::MetaModifier, "Keep Super+C, Super+X, and Super+V free", true},
                      KeyCase{"CtrlV", Qt::Key_V, Qt::ControlModifier,
                              "Keep Ctrl+C, Ctrl+X, and Ctrl+V for the clipboard", true},
                      KeyCase{"CtrlShiftV", Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier,
                              "Keep Ctrl+Shift+C and Ctrl+Shift+V for the terminals", true},
                      KeyCase{"FunctionKeyAlone", Qt::Key_F5, Qt::NoModifier, "Change…   F5", false},
                      KeyCase{"ShiftedDigit", Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier,
                              "Change…   Ctrl+Shift+1", false},
                      KeyCase{"CtrlAltSpace", Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier,
                              "Change…   Ctrl+Alt+Space", false},
                      KeyCase{"ModifierAloneWaits", Qt::Key_Control, Qt::ControlModifier, "Press a shortcut…", true}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(SettingsWindowTest, AfterARefusalAValidCombinationIsTaken) {
    run({[](SettingsDialog& d) {
        record(d.recorder(), Qt::Key_A, Qt::NoModifier);
        // Sent without another click, because the refusal left the recorder listening.
        QTest::keyClick(d.recorder(), Qt::Key_Up, Qt::MetaModifier);
        EXPECT_EQ(d.recorder()->text(), "Change…   Super+Up");
        EXPECT_FALSE(d.recorder()->recording());
        d.reject();
    }});
}

TEST_F(SettingsWindowTest, AnUnregisteredShortcutIsSaidOnTheGeneralTab) {
    hot_keys.take({false, false, true, true, 0x76});
    // SetUp's keeper registered the default before it was taken, so a fresh one is needed to meet
    // the refusal.
    keeper = std::make_unique<app::ShortcutKeeper>(shortcut::kDefaultBinding, hot_keys.factory());
    ASSERT_FALSE(keeper->register_in_force());
    run({[](SettingsDialog& d) {
        EXPECT_TRUE(d.shortcut_unavailable()->isVisibleTo(&d));
        EXPECT_EQ(d.shortcut_unavailable()->text(), "Shift+Super+V is unavailable. Choose another shortcut.");
        d.reject();
    }});
}

// Typing moves the slider to the nearest step but leaves the typed number alone, while moving the
// slider rewrites the field.
TEST_F(SettingsWindowTest, LimitControlsFollowEachOther) {
    run({[](SettingsDialog& d) {
        LimitControl& retention = d.limit(Limit::Retention);
        type_into(retention.field(), "60");
        // The tie is between 30 and 90, each 30 away from 60. At 61 the distances are 31 and 29,
        // so the slider moves on to position 5.
        EXPECT_EQ(retention.slider()->value(), 4) << "60 sits at 30, the leftmost of the tie";
        type_into(retention.field(), "61");
        EXPECT_EQ(retention.slider()->value(), 5);
        // Drops the selection and puts the cursor last, so the next keys make "61.5" instead of
        // replacing the number.
        retention.field()->end(false);
        QTest::keyClicks(retention.field(), ".5");
        EXPECT_EQ(retention.slider()->value(), 5) << "unreadable text leaves the slider";
        retention.slider()->setValue(retention.slider()->maximum());
        EXPECT_EQ(retention.field()->text(), "Unlimited");
        LimitControl& per_clip = d.limit(Limit::ItemSize);
        type_into(per_clip.field(), "100");
        EXPECT_EQ(per_clip.slider()->value(), 4) << "the nearest step, 128";
        EXPECT_EQ(per_clip.field()->text(), "100");
        d.save_button()->click();
    }});
    auto stored = store::load_preferences(history()).value();
    // Unlimited is stored as 0.
    EXPECT_EQ(stored.retention_days, 0u);
    EXPECT_EQ(stored.item_limit_mib, 100u) << "the field, not the slider's step, is saved";
}

TEST_F(SettingsWindowTest, LaunchAtLoginIsSwitchedWithTheSave) {
    auto outcome = run({[](SettingsDialog& d) {
        EXPECT_TRUE(d.login_switch()->isEnabled());
        d.login_switch()->click();
        d.save_button()->click();
    }});
    ASSERT_FALSE(outcome.cancelled());
    EXPECT_EQ(login.calls, std::vector<bool>{true});
}

// The fake both reports an error and leaves the login item as it was, so a window that merely
// reread the system's state would show the switch off again.
TEST_F(SettingsWindowTest, AFailedLoginChangeKeepsTheUsersChoiceForTheNextSave) {
    login.takes_effect = false;
    login.error = Error::plain("read-only folder");
    auto outcome = run({
        [](SettingsDialog& d) {
            d.login_switch()->click();
            d.save_button()->click();
        },
        [](SettingsDialog& d) {
            EXPECT_TRUE(d.login_switch()->isChecked()) << "put back to what the user chose";
            d.reject();
        },
    });
    EXPECT_TRUE(outcome.cancelled());
    EXPECT_EQ(alert_texts(),
              std::vector<std::string>{"Couldn’t Save Settings | Couldn’t change the login item. read-only folder"});
}

// The switch is disabled with its reason in the tooltip, and saving must still work without
// touching the login item.
TEST_F(SettingsWindowTest, ABuildThatIsNotInstalledCannotLaunchAtLogin) {
    login.status_value = platform::login_status::kNotFound;
    run({[](SettingsDialog& d) {
        EXPECT_FALSE(d.login_switch()->isEnabled());
        EXPECT_FALSE(d.login_switch()->isChecked());
        EXPECT_TRUE(d.login_switch()->toolTip().contains("isn’t installed"));
        d.save_button()->click();
    }});
    EXPECT_TRUE(login.calls.empty());
}

}  // namespace
}  // namespace quill::settings::qt

namespace quill::settings::qt {
namespace {

// A key as the desktop delivers it: Qt's reading and the X keysym side by side, with the table
// code expected from them.
struct NativeKey {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    quint32 keysym;
    std::uint16_t code;  // 0xFFFF: outside the key table
};

class DesktopKeys : public ::testing::TestWithParam<NativeKey> {};

// The X server's keysym names the key, whatever Qt makes of it.
TEST_P(DesktopKeys, BecomeKeysOfTheTable) {
    test::ensure_application();
    const NativeKey& c = GetParam();
    // The keysym goes in as the native virtual key, where Qt's X11 platform puts it; scan code and
    // native modifiers stay 0.
    QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, 0, c.keysym, 0);
    auto converted = binding_key_event(event);
    // A key outside the table still converts, with 0xFFFF as its code, so an empty result here is
    // a failure for those rows too.
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->key_code, c.code);
}

// In these rows Qt's key alone would mislead or the keysym is a shifted form. Ctrl+Alt+F5 arrives
// as an unknown key with a terminal-switching keysym and must still give 96. Keypad 1 is Key_1 to
// Qt, yet its own keysym keeps it from passing for the 1 of the top row, which is 18.
INSTANTIATE_TEST_SUITE_P(
    SettingsWindow, DesktopKeys,
    ::testing::Values(NativeKey{"CtrlAltF5SwitchesTerminals", Qt::Key_unknown, Qt::ControlModifier | Qt::AltModifier,
                                0x1008FE05, 96},
                      NativeKey{"ShiftedOne", Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, 0x21, 18},
                      NativeKey{"UpperCaseLetter", Qt::Key_V, Qt::ShiftModifier | Qt::MetaModifier, 0x56, 9},
                      NativeKey{"ShiftTab", Qt::Key_Backtab, Qt::ShiftModifier | Qt::ControlModifier, 0xfe20, 48},
                      NativeKey{"KeypadOne", Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier, 0xffb1, 0xFFFF},
                      NativeKey{"Insert", Qt::Key_Insert, Qt::ControlModifier, 0xff63, 0xFFFF}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quill::settings::qt
