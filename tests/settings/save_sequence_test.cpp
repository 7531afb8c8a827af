/*
 * Runs save_settings_draft against a real history database with fakes for the shortcut, the login
 * item and the time, then checks both the returned result and what is left behind. SaveSequence
 * owns the fakes and builds an unchanged draft; FailedSave adds a draft that touches preferences,
 * shortcut and login item together, and one check that all of them are as before. The failing
 * tests cover bad values, a refused shortcut, a refusing login item and a commit blocked by a
 * second connection. The later a save fails, the more earlier steps it has to undo.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/fake/fake_login_item.h"
#include "settings/save_sequence.h"
#include "shortcut/stored_binding.h"
#include "store/history_fixture.h"
#include "store/state.h"
#include "platform/fake/stepped_time.h"

namespace quill::settings {
namespace {

using platform::fake::FakeLoginItem;
namespace status = platform::login_status;

constexpr shortcut::ShortcutBinding kCtrlAltF5{{.control = true, .option = true}, 96};

// The controller's shortcut as the save sees it, with refusals on request.
class FakeShortcut final : public ShortcutAdoption {
public:
    shortcut::ShortcutBinding binding_in_force() const override { return in_force; }
    // The service check comes first, so its message wins when both flags would refuse. A failure
    // returns before registered_new is written, so no binding is left waiting.
    Result<> register_new(const shortcut::ShortcutBinding& binding) override {
        if (!service_available) return fail(TextPair{"Couldn’t enable keyboard shortcuts.", ""});
        if (refuse) return fail(TextPair{"Ctrl+Alt+F5 is unavailable.", ""});
        registered_new = binding;
        return {};
    }
    void release_new() override {
        // Remembers what was let go, so a test can tell a release after registration from a save
        // that never got as far as registering.
        released = registered_new;
        registered_new.reset();
    }
    void adopt_new() override {
        // Precondition: register_new has succeeded and release_new has not run since, because
        // dereferencing an empty optional is undefined. An empty registered_new afterwards means
        // no binding still waits for a decision.
        in_force = *registered_new;
        registered_new.reset();
        adopted = true;
    }

    shortcut::ShortcutBinding in_force = shortcut::kDefaultBinding;
    bool service_available = true;
    bool refuse = false;
    std::optional<shortcut::ShortcutBinding> registered_new;
    std::optional<shortcut::ShortcutBinding> released;
    bool adopted = false;
};

class SaveSequence : public test::HistoryTest {
protected:
    void SetUp() override {
        test::HistoryTest::SetUp();
        set_language(Language::English);
    }

    // The draft of a window opened on the defaults and left alone.
    SettingsDraft untouched() {
        // The limits are text, because the save has to parse what the controls hold. The binding
        // is taken from in_force, so this draft asks for no shortcut change unless a test sets
        // another one.
        SettingsDraft draft;
        draft.clip_limit = "1000";
        draft.history_limit = "512";
        draft.item_limit = "8";
        draft.retention = "90";
        draft.ignored_apps = store::Preferences{}.ignored_apps;
        draft.binding = shortcut.in_force;
        return draft;
    }

    Result<store::Preferences> save(const SettingsDraft& draft) {
        return save_settings_draft(draft, {history(), login, shortcut, clock});
    }

    std::optional<std::string> stored_binding() { return store::read_shortcut_binding(history()).value(); }
    store::Preferences stored() { return store::load_preferences(history()).value(); }

    FakeLoginItem login;
    FakeShortcut shortcut;
    platform::fake::SteppedTime clock;
};

TEST_F(SaveSequence, SavesTheControlsInOneGo) {
    SettingsDraft draft = untouched();
    // “Unlimited” and “0” mean the same: both limits come back as 0, the first two numbers of
    // expected. The item limit of 100 comes last there, after the ignored apps.
    draft.clip_limit = "Unlimited";
    draft.history_limit = "0";
    draft.item_limit = "100";
    draft.retention = "30";
    draft.copy_only = true;
    draft.recording_paused = true;
    draft.panel_at_bottom = true;
    draft.recognize_new_images = true;
    draft.ignored_apps = "org.keepassxc.KeePassXC\nfirefox";
    auto saved = save(draft);
    ASSERT_TRUE(saved) << saved.error().chain();
    store::Preferences expected{0, 0, 30, true, true, true, true, "org.keepassxc.KeePassXC\nfirefox", 100};
    EXPECT_EQ(*saved, expected);
    EXPECT_EQ(stored(), expected);
}

TEST_F(SaveSequence, TheSameBindingWritesNoShortcutRowAndRegistersNothing) {
    SettingsDraft draft = untouched();
    draft.binding = shortcut::kDefaultBinding;  // recorded again
    ASSERT_TRUE(save(draft));
    // No row means the default applies. Recording the same keys again must not turn that implied
    // default into a stored one.
    EXPECT_EQ(stored_binding(), std::nullopt);
    EXPECT_FALSE(shortcut.registered_new);
    EXPECT_FALSE(shortcut.adopted);
}

TEST_F(SaveSequence, ANewBindingIsStoredAndAdoptedAfterTheCommit) {
    SettingsDraft draft = untouched();
    draft.binding = kCtrlAltF5;
    ASSERT_TRUE(save(draft));
    EXPECT_EQ(stored_binding(), "control+alt+F5");
    EXPECT_TRUE(shortcut.adopted);
    EXPECT_EQ(shortcut.in_force, kCtrlAltF5);
    EXPECT_EQ(shortcut::load_shortcut(history()).value(), kCtrlAltF5);
}

// Every failure leaves the stored settings, the shortcut and the login item as they were.
class FailedSave : public SaveSequence {
protected:
    void expect_nothing_changed() {
        // Compares with fresh defaults, which works only while the test has saved nothing
        // successfully before the failing save.
        EXPECT_EQ(stored(), store::Preferences{});
        EXPECT_EQ(stored_binding(), std::nullopt);
        EXPECT_EQ(shortcut.in_force, shortcut::kDefaultBinding);
        EXPECT_FALSE(shortcut.adopted);
        EXPECT_FALSE(shortcut.registered_new) << "a registered new binding must be let go";
        EXPECT_EQ(login.status_value, status::kNotRegistered);
    }

    SettingsDraft changed_draft() {
        // Changes preferences, shortcut and login item at once, so whichever step fails, a missed
        // rollback of another one shows up in expect_nothing_changed.
        SettingsDraft draft = untouched();
        draft.clip_limit = "50";
        draft.copy_only = true;
        draft.binding = kCtrlAltF5;
        draft.login_change = LoginChange::SwitchOn;
        return draft;
    }
};

TEST_F(FailedSave, ShortcutRefusedByTheDesktop) {
    shortcut.refuse = true;
    auto saved = save(changed_draft());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message(), "Ctrl+Alt+F5 is unavailable.");
    EXPECT_TRUE(login.calls.empty()) << "the login item is not touched before the shortcut is in";
    expect_nothing_changed();
}

TEST_F(FailedSave, HotKeyServiceCannotBeCreated) {
    shortcut.service_available = false;
    auto saved = save(changed_draft());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message(), "Couldn’t enable keyboard shortcuts.");
    expect_nothing_changed();
}

TEST_F(FailedSave, LoginItemRefusesTheChange) {
    login.takes_effect = false;
    login.error = Error::plain("autostart folder is read-only");
    auto saved = save(changed_draft());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message(), "Couldn’t change the login item. autostart folder is read-only");
    // The shortcut had been registered before the login item refused, so the save has to release
    // it. This shows that the save got that far and did not stop earlier.
    EXPECT_EQ(shortcut.released, kCtrlAltF5);
    expect_nothing_changed();
}

TEST_F(FailedSave, LoginItemChangeNotConfirmed) {
    // No error is set this time. The expected message speaks of an entry that didn’t change, so
    // the save has to look at the status after the call.
    login.takes_effect = false;
    auto saved = save(changed_draft());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message(), "The autostart entry didn’t change. Try again.");
    expect_nothing_changed();
}

TEST_F(FailedSave, LoginItemWithAnUnknownStatus) {
    login.status_value = 7;
    auto saved = save(changed_draft());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message(), "Couldn’t find Quillstack’s autostart entry.");
    // The odd status was the test's own doing. Unless it is put back, the login item comparison in
    // expect_nothing_changed fails.
    login.status_value = status::kNotRegistered;
    expect_nothing_changed();
}

// Another connection reading the history keeps the commit from getting its exclusive lock.
class BlockedCommit {
public:
    BlockedCommit(const std::filesystem::path& folder, store::Connection& writer) : writer_(writer) {
        reader_.emplace(store::open_history(folder).value());
        // BEGIN alone takes no lock in SQLite; the SELECT takes the shared lock, and the open
        // transaction keeps it until the rollback.
        EXPECT_TRUE(reader_->exec("BEGIN; SELECT count(*) FROM clips;"));
        // Without a timeout the commit fails at once instead of retrying against a reader that
        // holds on for the whole save.
        EXPECT_TRUE(writer_.exec("PRAGMA busy_timeout = 0"));
    }
    // The body runs before reader_ is destroyed, so the rollback still has an open connection. The
    // timeout is set to 2000 outright; the value found at construction is not remembered.
    ~BlockedCommit() {
        (void)reader_->exec("ROLLBACK");
        (void)writer_.exec("PRAGMA busy_timeout = 2000");
    }

private:
    store::Connection& writer_;
    std::optional<store::Connection> reader_;
};

TEST_F(FailedSave, CommitFailsAndTheLoginItemIsRestored) {
    std::optional<BlockedCommit> blocked(std::in_place, dir.path(), history());
    auto saved = save(changed_draft());
    blocked.reset();
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().chain().find("locked"), std::string::npos) << saved.error().chain();
    EXPECT_EQ(login.calls, (std::vector<bool>{true, false})) << "switched on, then back off";
    EXPECT_EQ(shortcut.released, kCtrlAltF5);
    expect_nothing_changed();
}

TEST_F(FailedSave, CommitFailsAndTheLoginItemCannotBeRestored) {
    std::optional<BlockedCommit> blocked(std::in_place, dir.path(), history());
    SettingsDraft draft = changed_draft();
    // On, then the way back reports an error and changes nothing.
    struct OneWay final : platform::LoginItem {
        int value = status::kNotRegistered;
        int status() override { return value; }
        Result<> enable() override {
            value = status::kEnabled;
            return {};
        }
        // Leaves value at kEnabled, so the login item stays on after this failed save. The last
        // check therefore speaks only for the stored preferences.
        Result<> disable() override { return fail(Error::plain("permission denied")); }
        std::optional<std::filesystem::path> settings_location() override { return std::nullopt; }
    } one_way;
    auto saved = save_settings_draft(draft, {history(), one_way, shortcut, clock});
    blocked.reset();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message(),
              "Couldn’t save settings or restore the login item. Couldn’t change the login item. permission denied");
    EXPECT_EQ(stored(), store::Preferences{});
}

TEST_F(FailedSave, SwitchingOffWhatIsOffCallsNothing) {
    SettingsDraft draft = untouched();
    draft.login_change = LoginChange::SwitchOff;
    ASSERT_TRUE(save(draft));
    EXPECT_TRUE(login.calls.empty());
}

struct RefusedDraft {
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char* name;
    SettingsDraft (*edit)(SettingsDraft);
    const char* message;
};

// WithParamInterface adds the parameter without bringing a second ::testing::Test base next to the
// one FailedSave already has.
class RefusedValues : public FailedSave, public ::testing::WithParamInterface<RefusedDraft> {};

TEST_P(RefusedValues, StopTheSaveBeforeAnythingIsWritten) {
    SettingsDraft draft = GetParam().edit(changed_draft());
    auto saved = save(draft);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message(), GetParam().message);
    EXPECT_TRUE(login.calls.empty());
    expect_nothing_changed();
}

// The value 7 against a minimum of 8, and one byte more than kIgnoredAppsMaxBytes, test the limits
// right at their edge. The cases with several bad fields settle that only the first one in reading
// order is reported.
INSTANTIATE_TEST_SUITE_P(
    SaveSequence, RefusedValues,
    ::testing::Values(RefusedDraft{"HistoryLimitSeven",
                                   [](SettingsDraft d) {
                                       d.history_limit = "7";
                                       return d;
                                   },
                                   "“History size, MiB”. The minimum is 8. Choose Unlimited to remove the limit."},
                      // The controls are read per clip first, then count, size and retention.
                      RefusedDraft{"FirstInvalidControlSpeaks",
                                   [](SettingsDraft d) {
                                       d.retention = "x";
                                       d.clip_limit = "many";
                                       d.item_limit = "2";
                                       return d;
                                   },
                                   "“Per clip, MiB”. The minimum is 8. Choose Unlimited to remove the limit."},
                      RefusedDraft{"CountBeforeSize",
                                   [](SettingsDraft d) {
                                       d.history_limit = "1";
                                       d.clip_limit = "-";
                                       return d;
                                   },
                                   "“Number of clips”. Enter a whole number or choose Unlimited."},
                      RefusedDraft{"IgnoredAppsOverCapacity",
                                   [](SettingsDraft d) {
                                       d.ignored_apps = std::string(store::kIgnoredAppsMaxBytes + 1, 'a');
                                       return d;
                                   },
                                   "Check the history limits and list of ignored apps."}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(FailedSave, LimitsBelowThePinnedClipsAreRefused) {
    // Six pinned clips against a limit of five: pruning may not remove them, so the save is
    // refused instead.
    for (int i = 0; i < 6; ++i) plant({.space = 1});
    SettingsDraft draft = changed_draft();
    draft.clip_limit = "5";
    auto saved = save(draft);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message(), "Pinned clips exceed the limit. Increase it or free up space.");
    expect_nothing_changed();
}

TEST_F(SaveSequence, ALowerLimitPrunesBeforeTheSaveReturns) {
    // The 30 clips lie one millisecond apart, from start to start + 29, all in the past. A limit
    // of 25 drops the five oldest, start to start + 4, so start + 5 becomes the smallest time.
    std::int64_t start = clock.now_ms() - 1000;
    for (int i = 0; i < 30; ++i) plant({.time = start + i});
    SettingsDraft draft = untouched();
    draft.clip_limit = "25";
    ASSERT_TRUE(save(draft));
    EXPECT_EQ(value("SELECT count(*) FROM clips"), 25);
    EXPECT_EQ(value("SELECT min(time) FROM clips"), start + 5);
}

}  // namespace
}  // namespace quill::settings
