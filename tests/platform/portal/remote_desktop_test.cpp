/*
 * Drives RemoteDesktop against a portal double, from the first request for keyboard access to the
 * keys of a paste. The fixture plays the application: open() starts a run whose token callbacks
 * read and write the fixture's own store, so two runs in one test share it. Calls to the portal
 * are answered in the background, so tests start an asking with ask() or type_paste(), poll
 * consent() until it leaves Asking, and then look at what the double recorded. Time-outs are
 * reached by stepping the fixture's clock, not by waiting.
 */
#include "platform/portal/remote_desktop.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/portal/portal_double.h"
#include "platform/portal/portal_texts.h"
#include "support/eventually.h"
#include "platform/fake/stepped_time.h"

namespace quill::platform::portal {
namespace {

using test::PortalDouble;

// A run of the application: its own connection to the bus, the token store it was given.
class RemoteDesktopTest : public ::testing::Test {
protected:
    void SetUp() override { PortalDouble::reset(); }

    // The callbacks capture the fixture, so a RemoteDesktop opened here must not outlive the test.
    // Because load reads stored when it is called, a test can plant a token before calling open().
    std::unique_ptr<RemoteDesktop> open() {
        RestoreTokens tokens;
        tokens.load = [this] { return stored; };
        tokens.save = [this](const std::string& token) {
            stored = token;
            saves.push_back(token);
        };
        return RemoteDesktop::open(clock, tokens);
    }

    // The user answers in the desktop's dialog; the double does so at once.
    static PasteConsent settled(RemoteDesktop& desktop) {
        // The result of the wait is dropped on purpose: if the answer never comes, Asking is
        // returned and the caller's comparison fails. The asking must have begun before this is
        // called, as NotAsked also ends the wait at once.
        test::eventually([&] { return desktop.consent() != PasteConsent::Asking; });
        return desktop.consent();
    }

    static std::vector<std::pair<int, int>> keys_sent() {
        std::vector<std::pair<int, int>> keys;
        // Each pair is a keysym and its state, 1 for a press and 0 for a release, in the order the
        // double recorded them.
        for (const auto& entry : PortalDouble::record("NotifyKeyboardKeysym"))
            if (entry.contains("keysym")) keys.emplace_back(entry["keysym"].get<int>(), entry["state"].get<int>());
        return keys;
    }

    // The keys go out without waiting for the portal: what it has handled once `count` came.
    static std::vector<std::pair<int, int>> keys_arrived(std::size_t count) {
        // Waits for at least the count, then reads the record again in full, so surplus keys
        // already recorded show up in the caller's comparison. If too few come, the short list is
        // returned and fails there.
        test::eventually([&] { return keys_sent().size() >= count; });
        return keys_sent();
    }

    platform::fake::SteppedTime clock;
    std::optional<std::string> stored;
    // Keeps each token handed to save, so a test can tell that nothing was saved even when it
    // writes to stored itself.
    std::vector<std::string> saves;
};

TEST_F(RemoteDesktopTest, TheFirstPasteAsksAndTheNextOneTypes) {
    auto desktop = open();
    ASSERT_EQ(desktop->consent(), PasteConsent::NotAsked);

    // With no grant yet, this paste only starts the asking and fails with the text that says so.
    // It is not queued: after the grant, the record holds the four keys of the second paste alone.
    auto first = desktop->type_paste(false);
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().text().en, texts::kAskingToType.en);
    EXPECT_TRUE(keys_sent().empty());
    ASSERT_EQ(settled(*desktop), PasteConsent::Granted);

    ASSERT_TRUE(desktop->type_paste(false));
    std::vector<std::pair<int, int>> chord{{kKeysymControlL, 1}, {kKeysymV, 1}, {kKeysymV, 0}, {kKeysymControlL, 0}};
    EXPECT_EQ(keys_arrived(chord.size()), chord);
}

TEST_F(RemoteDesktopTest, KeysymsOfEachChord) {
    struct Case {
        bool shift;
        std::vector<std::pair<int, int>> keys;
    };
    // The chords are nested: what is pressed first is released last. Without shift that makes four
    // events; with it six, Shift going down after Control and coming up before it.
    const std::vector<Case> cases{
        {false, {{kKeysymControlL, 1}, {kKeysymV, 1}, {kKeysymV, 0}, {kKeysymControlL, 0}}},
        {true,
         {{kKeysymControlL, 1}, {kKeysymShiftL, 1}, {kKeysymV, 1}, {kKeysymV, 0}, {kKeysymShiftL, 0},
          {kKeysymControlL, 0}}},
    };
    auto desktop = open();
    desktop->ask();
    ASSERT_EQ(settled(*desktop), PasteConsent::Granted);
    for (const Case& c : cases) {
        // Clears the keys of the case before, which would otherwise be counted in this one. The
        // granted session lives on in desktop, so no new asking is needed.
        PortalDouble::reset();
        ASSERT_TRUE(desktop->type_paste(c.shift));
        EXPECT_EQ(keys_arrived(c.keys.size()), c.keys) << "shift " << c.shift;
        // Every return read: nothing left in flight to end the session later.
        EXPECT_TRUE(test::eventually([&] { return desktop->consent() == PasteConsent::Granted; }));
    }
}

TEST_F(RemoteDesktopTest, AsksForTheKeyboardAloneToPersistUntilRevoked) {
    auto desktop = open();
    desktop->ask();
    ASSERT_EQ(settled(*desktop), PasteConsent::Granted);
    auto select = PortalDouble::record("SelectDevices");
    ASSERT_EQ(select.size(), 1u);
    // The types option is a bit mask, and 1 alone asks for the keyboard without pointer or touch.
    // A persist_mode of 2 asks for a grant that lasts until the user revokes it.
    EXPECT_EQ(select[0]["options"]["types"], 1);
    EXPECT_EQ(select[0]["options"]["persist_mode"], 2);
    // The store was empty when the asking began, so the option is left out altogether, not sent as
    // an empty string.
    EXPECT_FALSE(select[0]["options"].contains("restore_token"));
    EXPECT_TRUE(desktop->persists());
    ASSERT_TRUE(stored.has_value());
    EXPECT_FALSE(stored->empty());
}

TEST_F(RemoteDesktopTest, TheRestoreTokenIsHandedInOnceAndReplaced) {
    {
        // The inner scope ends the first run before the second begins; only the token in stored
        // passes from one to the other.
        auto first_run = open();
        first_run->ask();
        ASSERT_EQ(settled(*first_run), PasteConsent::Granted);
    }
    // With value_or a token that was never saved becomes an empty string and fails the next check,
    // where dereferencing an empty optional would be undefined.
    std::string first_token = stored.value_or("");
    ASSERT_FALSE(first_token.empty());
    // Drops the first run's calls, so that the counts of one SelectDevices and one Start below
    // belong to the second run.
    PortalDouble::reset();

    // The next run pastes at once: the desktop restores the grant without a dialog.
    auto second_run = open();
    // Succeeds on the very first call, unlike a first paste without a token, which fails while the
    // desktop asks.
    ASSERT_TRUE(second_run->type_paste(false));
    auto select = PortalDouble::record("SelectDevices");
    ASSERT_EQ(select.size(), 1u);
    EXPECT_EQ(select[0]["options"]["restore_token"], first_token);
    auto start = PortalDouble::record("Start");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_TRUE(start[0]["restored"].get<bool>());
    ASSERT_TRUE(stored.has_value());
    // A token is good for one restore, so the one issued in its place must have overwritten it;
    // keeping the old one would cost the user a dialog on the next run.
    EXPECT_NE(*stored, first_token);
    EXPECT_FALSE(stored->empty());
    EXPECT_EQ(keys_arrived(4).size(), 4u);
}

TEST_F(RemoteDesktopTest, APortalThatCannotPersistIsAskedEachSessionWithoutPersistence) {
    PortalDouble::set_version("RemoteDesktop", 1);
    auto desktop = open();
    // Already false before anything is asked, so what the portal can do is known once open()
    // returns.
    EXPECT_FALSE(desktop->persists());
    desktop->ask();
    ASSERT_EQ(settled(*desktop), PasteConsent::Granted);
    auto select = PortalDouble::record("SelectDevices");
    ASSERT_EQ(select.size(), 1u);
    EXPECT_FALSE(select[0]["options"].contains("persist_mode"));
    EXPECT_FALSE(select[0]["options"].contains("restore_token"));
    EXPECT_TRUE(saves.empty());
    // A token from a newer portal is never sent to one that refuses it.
    stored = "token-left-over";
    auto again = open();
    again->ask();
    EXPECT_EQ(settled(*again), PasteConsent::Granted);
}

TEST_F(RemoteDesktopTest, ARefusalLeavesCopyOnlyUntilCheckAgain) {
    PortalDouble::set_answer("refuse");
    auto desktop = open();
    ASSERT_FALSE(desktop->type_paste(false));
    ASSERT_EQ(settled(*desktop), PasteConsent::Refused);
    // The same call now fails for another reason: the first paste was told that the desktop is
    // being asked, this one that typing was refused.
    auto refused = desktop->type_paste(false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text().en, texts::kTypingRefused.en);
    EXPECT_TRUE(keys_sent().empty());
    // The session asked for is not left behind half granted.
    // (Close expects no reply: the double records it when it gets to it.)
    EXPECT_TRUE(test::eventually([] { return PortalDouble::record("Close").size() == 1u; }));
    // Asked once per session: a later paste does not ask again by itself.
    EXPECT_EQ(PortalDouble::record("Start").size(), 1u);

    PortalDouble::set_answer("grant");
    // Only an explicit ask() leads out of Refused. After the new grant, pastes type again on the
    // same object.
    desktop->ask();
    EXPECT_EQ(settled(*desktop), PasteConsent::Granted);
    EXPECT_TRUE(desktop->type_paste(false));
}

TEST_F(RemoteDesktopTest, APortalThatNeverAnswersTimesOut) {
    PortalDouble::set_answer("silent");
    auto desktop = open();
    desktop->ask();
    EXPECT_EQ(desktop->consent(), PasteConsent::Asking);
    // Checks both sides of the limit: one millisecond short of kSetUpTimeout is still Asking, and
    // reaching it exactly is NoAnswer. consent() is read straight after each step without polling,
    // so it must take account of the clock itself.
    clock.advance(kSetUpTimeout - std::chrono::milliseconds(1));
    EXPECT_EQ(desktop->consent(), PasteConsent::Asking);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(desktop->consent(), PasteConsent::NoAnswer);
    auto paste = desktop->type_paste(false);
    ASSERT_FALSE(paste);
    EXPECT_EQ(paste.error().text().en, texts::kPortalNoAnswer.en);

    // Check Again, and this time the desktop answers.
    PortalDouble::set_answer("grant");
    desktop->ask();
    EXPECT_EQ(settled(*desktop), PasteConsent::Granted);
}

TEST_F(RemoteDesktopTest, APortalWhoseCallsNeverReturnHoldsNothingAndTimesOut) {
    PortalDouble::set_answer("hang");
    stored = "token-from-an-earlier-run";
    auto desktop = open();
    desktop->ask();
    // Had the call's return been waited for, its time-out would have ended the asking already.
    EXPECT_EQ(desktop->consent(), PasteConsent::Asking);
    ASSERT_TRUE(test::eventually([] { return PortalDouble::record("CreateSession").size() == 1u; }));
    // A paste meanwhile is told the desktop is being asked, and sends nothing.
    auto paste = desktop->type_paste(false);
    ASSERT_FALSE(paste);
    EXPECT_EQ(paste.error().text().en, texts::kAskingToType.en);
    clock.advance(kSetUpTimeout - std::chrono::milliseconds(1));
    EXPECT_EQ(desktop->consent(), PasteConsent::Asking);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(desktop->consent(), PasteConsent::NoAnswer);
    ASSERT_TRUE(desktop->last_error());
    EXPECT_EQ(desktop->last_error()->text().en, texts::kPortalNoAnswer.en);
    PortalPasteAccess access(*desktop);
    EXPECT_FALSE(access.may_post_events()) << "never half granted";
    // The token travels with SelectDevices, which comes after CreateSession. As CreateSession
    // never returned, the token was not handed in and has to stay in the store.
    EXPECT_EQ(PortalDouble::record("SelectDevices").size(), 0u);
    EXPECT_EQ(stored, "token-from-an-earlier-run") << "a token not spent is kept";

    // Check Again, and this time the desktop answers.
    PortalDouble::set_answer("grant");
    // Clears the made-up token, so the last asking goes out without one.
    stored.reset();
    desktop->ask();
    EXPECT_EQ(settled(*desktop), PasteConsent::Granted);
}

TEST_F(RemoteDesktopTest, ACallThePortalRejectsLeavesCopyOnly) {
    PortalDouble::set_answer("reject");
    auto desktop = open();
    ASSERT_FALSE(desktop->type_paste(false));
    ASSERT_EQ(settled(*desktop), PasteConsent::Unavailable);
    ASSERT_TRUE(desktop->last_error());
    EXPECT_EQ(desktop->last_error()->text().en, texts::kPortalRefusedCall.en);
    // The later paste gives the text for a missing keyboard portal, while last_error() still holds
    // the cause, that the portal refused a call.
    auto paste = desktop->type_paste(false);
    ASSERT_FALSE(paste);
    EXPECT_EQ(paste.error().text().en, texts::kNoKeyboardPortal.en);
    PortalPasteAccess access(*desktop);
    EXPECT_FALSE(access.may_try_paste()) << "never half granted";
    EXPECT_TRUE(keys_sent().empty());
    // The rejected call ends the sequence early, so Start, the step that would bring up the
    // dialog, is never reached.
    EXPECT_TRUE(PortalDouble::record("Start").empty());

    PortalDouble::set_answer("grant");
    desktop->ask();
    EXPECT_EQ(settled(*desktop), PasteConsent::Granted);
}

TEST_F(RemoteDesktopTest, AKeyThePortalFailsOrNeverReturnsEndsTheSession) {
    struct Case {
        const char* answer;
        PasteConsent after;
        TextPair error;
    };
    // A rejected key puts consent back to NotAsked, so a later paste may ask afresh; a key that
    // never returns ends in NoAnswer, once kKeyTimeout has passed on the clock.
    const std::vector<Case> cases{
        {"reject", PasteConsent::NotAsked, texts::kPortalRefusedCall},
        {"hang", PasteConsent::NoAnswer, texts::kPortalNoAnswer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        auto desktop = open();
        desktop->ask();
        ASSERT_EQ(settled(*desktop), PasteConsent::Granted);
        PortalDouble::reset();
        // Set only after the grant; set earlier, it would stop the asking itself and no key would
        // ever be sent.
        PortalDouble::set_answer(c.answer);
        // Sent, not waited for: the paste itself succeeds; the failure comes with the returns.
        ASSERT_TRUE(desktop->type_paste(true));
        ASSERT_TRUE(test::eventually([] { return PortalDouble::record("NotifyKeyboardKeysym").size() == 6u; }));
        if (c.after == PasteConsent::NoAnswer) {
            EXPECT_EQ(desktop->consent(), PasteConsent::Granted);
            clock.advance(kKeyTimeout);
        }
        EXPECT_TRUE(test::eventually([&] { return desktop->consent() == c.after; }));
        ASSERT_TRUE(desktop->last_error());
        EXPECT_EQ(desktop->last_error()->text().en, c.error.en);
        EXPECT_FALSE(PortalPasteAccess(*desktop).may_post_events());
        // The session is let go of.
        EXPECT_TRUE(test::eventually([] {
            // Requests and sessions of the portal both have a Close method, so the interface is
            // compared to be sure that it was the session.
            for (const auto& entry : PortalDouble::record("Close"))
                if (entry["interface"] == "org.freedesktop.portal.Session") return true;
            return false;
        }));
        // Puts the double back to granting; otherwise the next case would meet this case's answer
        // while it asks.
        PortalDouble::reset();
    }
}

TEST_F(RemoteDesktopTest, ARevokedSessionIsAskedForAgain) {
    auto desktop = open();
    desktop->ask();
    ASSERT_EQ(settled(*desktop), PasteConsent::Granted);
    PortalDouble::close_sessions();
    // NotAsked and not Refused: from here the next paste starts an asking by itself, which it
    // would not do after a refusal.
    EXPECT_TRUE(test::eventually([&] { return desktop->consent() == PasteConsent::NotAsked; }));
}

TEST(RemoteDesktopWithoutPortal, SaysSoAndNeverAsks) {
    platform::fake::SteppedTime clock;
    // The null pointer stands for a desktop without the portal. Unavailable holds from
    // construction on, and ask() does not move it to Asking, so nothing here needs polling.
    RemoteDesktop desktop(nullptr, clock, {});
    EXPECT_EQ(desktop.consent(), PasteConsent::Unavailable);
    desktop.ask();
    EXPECT_EQ(desktop.consent(), PasteConsent::Unavailable);
    auto paste = desktop.type_paste(false);
    ASSERT_FALSE(paste);
    EXPECT_EQ(paste.error().text().en, texts::kNoKeyboardPortal.en);
    PortalPasteAccess access(desktop);
    EXPECT_FALSE(access.may_post_events());
    EXPECT_FALSE(access.may_try_paste());
}

}  // namespace
}  // namespace quill::platform::portal
