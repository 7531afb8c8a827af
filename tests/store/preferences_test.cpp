/*
 * Checks the byte layout of the stored settings and the rules for saving and loading them. The
 * first tests work on bytes alone through encode_preferences and decode_preferences; the
 * PreferencesStore tests go through a history database. There, save_settings checks the values,
 * writes them, prunes clips and returns an open transaction, and nothing lasts until that
 * transaction commits. To try the checks on loading by themselves, some tests write an encoded
 * blob straight into the preferences row, past the checks on saving. The per-clip limit is not
 * part of the blob: it has its own table, item_limit, so only the store tests can check that it is
 * kept.
 */
#include <gtest/gtest.h>

#include <limits>

#include "store/history_fixture.h"
#include "store/preferences.h"
#include "platform/fake/stepped_time.h"

namespace quill::store {
namespace {

// One message covers two refusals: a history limit of 1 to 7 MiB and an ignored-apps list of more
// than 8192 bytes.
constexpr std::string_view kCheckLimits = "Check the history limits and list of ignored apps.";
constexpr std::string_view kPinnedExceed = "Pinned clips exceed the limit. Increase it or free up space.";

// Existing histories hold blobs in this layout, so the bytes are spelled out instead of being
// compared with a decoded copy. In order: clip limit 1000 (E8 07, that is 104 + 7 * 128), history
// limit 512 (80 04), retention 90 (5A), four switches of one byte each, then the list's length.
TEST(PreferencesBlob, DefaultsEncodeByteForByte) {
    Preferences defaults;
    EXPECT_EQ(defaults.ignored_apps.size(), 376u);
    // 376 takes two bytes as a varint.
    Bytes expected{0xE8, 0x07, 0x80, 0x04, 0x5A, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x02};
    // The list follows its length as raw bytes with no terminator: 376 is 120 + 2 * 128, hence F8
    // 02.
    expected.insert(expected.end(), defaults.ignored_apps.begin(), defaults.ignored_apps.end());
    EXPECT_EQ(encode_preferences(defaults), expected);
}

TEST(PreferencesBlob, EveryFieldRoundTrips) {
    // The values sit at the edges of the encoding: the largest 64-bit number, zero, and 128, the
    // first number that needs two bytes. The switches are mixed so that two swapped ones would
    // show. The list has an empty line and outer spaces, which must come back untrimmed.
    // item_limit_mib has to be the default 8, since the blob does not carry it.
    Preferences preferences{
        .clip_limit = std::numeric_limits<std::uint64_t>::max(),
        .history_limit_mib = 0,
        .retention_days = 128,
        .copy_only = true,
        .recording_paused = false,
        .panel_at_bottom = true,
        .recognize_new_images = true,
        .ignored_apps = "org.приклад.app\n\n  com.x  ",
        .item_limit_mib = 8,
    };
    Bytes blob = encode_preferences(preferences);
    EXPECT_EQ(blob[0], 0xFF);
    // Nine bytes of seven bits hold 63 bits, which leaves a single bit for the tenth.
    EXPECT_EQ(blob[9], 0x01) << "the tenth byte of the largest number is 1";
    // Bytes after the list are ignored.
    blob.push_back(0x42);
    EXPECT_EQ(decode_preferences(blob), preferences);
}

struct BadBlob {
    const char* name;
    Bytes blob;
};

class PreferencesDecoding : public ::testing::TestWithParam<BadBlob> {};

// Every kind of damage gives the same outer message; the particular reason is kept in the error's
// cause.
TEST_P(PreferencesDecoding, FailsWithInvalidSettings) {
    auto decoded = decode_preferences(GetParam().blob);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().message(), "Invalid settings.");
    EXPECT_NE(decoded.error().cause(), nullptr);
}

// Offsets in the default blob: 0 to 4 hold the three numbers, 5 to 8 the switches, 9 and 10 the
// list's length, and the list starts at 11. Defaults that encode to another number of bytes would
// shift the indexes used below.
Bytes defaults_with(std::size_t index, std::uint8_t byte) {
    Bytes blob = encode_preferences({});
    blob[index] = byte;
    return blob;
}

// The length must stay below the 387 bytes of the default blob (11 + 376), because resize would
// pad a longer one with zeros. A length of 125 keeps 114 of the list's 376 bytes.
Bytes truncated(std::size_t length) {
    Bytes blob = encode_preferences({});
    blob.resize(length);
    return blob;
}

// The two long varints fail for different reasons: eleven bytes of 0x80 never end the number
// within ten bytes, while a tenth byte of 2 would set a 65th bit.
INSTANTIATE_TEST_SUITE_P(
    PreferencesBlob, PreferencesDecoding,
    ::testing::Values(BadBlob{"Empty", {}}, BadBlob{"InsideAVarint", truncated(1)},
                      BadBlob{"BeforeTheSwitches", truncated(5)}, BadBlob{"InsideTheList", truncated(125)},
                      BadBlob{"ElevenByteVarint", Bytes(11, 0x80)},
                      BadBlob{"TenthByteAboveOne", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}},
                      BadBlob{"FirstSwitchTwo", defaults_with(5, 2)}, BadBlob{"LastSwitchTwo", defaults_with(8, 2)},
                      // One-byte numbers put the second switch in the fifth byte.
                      BadBlob{"FifthByteTwo", {1, 0, 0, 0, 2, 0, 0, 0}},
                      // The list's first byte, after its two-byte length.
                      BadBlob{"ListNotUtf8", defaults_with(11, 0xC3)}),
    [](const auto& param) { return std::string(param.param.name); });

class PreferencesStore : public test::HistoryTest {
protected:
    // Writes the row with id 1 without any check of its content, replacing what was there. A
    // failed ASSERT here ends only this helper, not the test that called it.
    void store_blob(const Bytes& blob) {
        auto statement = history().prepare("INSERT OR REPLACE INTO preferences (id, data) VALUES (1, ?1)");
        ASSERT_TRUE(statement);
        statement->bind_blob(1, blob);
        ASSERT_TRUE(statement->run());
    }

    // Runs save_settings and commits at once. Without a binding the stored shortcut is left as it
    // is.
    Result<> save(const Preferences& preferences, std::optional<std::string_view> binding = std::nullopt) {
        auto transaction = save_settings(history(), preferences, binding, clock);
        if (!transaction) return fail(transaction.error());
        return transaction->commit();
    }

    // Shared by save_settings and the planted clips, so that pruning by age measures them against
    // the same time.
    platform::fake::SteppedTime clock;
};

TEST_F(PreferencesStore, ANewHistoryLoadsTheDefaults) {
    auto loaded = load_preferences(history());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, Preferences{});
    EXPECT_EQ(loaded->clip_limit, 1000u);
    EXPECT_EQ(loaded->history_limit_mib, 512u);
    EXPECT_EQ(loaded->retention_days, 90u);
    EXPECT_EQ(loaded->item_limit_mib, 8u);
    EXPECT_FALSE(loaded->copy_only || loaded->recording_paused || loaded->panel_at_bottom ||
                 loaded->recognize_new_images);
    EXPECT_EQ(loaded->ignored_apps, clip::kDefaultIgnoredApps);
    EXPECT_TRUE(loaded->ignored_apps.starts_with(
        "com.1password.1password\ncom.agilebits.onepassword7\ncom.bitwarden.desktop\ncom.apple.Passwords\n"
        "org.keepassxc.keepassxc\n"))
        << "the macOS identifiers stay: clips imported from Pasty carry them";
}

// The replacement happens in open_history and depends on the exact text: the same names in another
// order count as the user's own list. An emptied list is a choice too and must not be filled
// again.
TEST_F(PreferencesStore, TheEarlierDefaultListBecomesTodaysAtOpenAndAChangedListStays) {
    struct Case {
        const char* name;
        std::string stored;
        std::string expected;
    };
    const std::string earlier(clip::kEarlierDefaultIgnoredApps);
    const Case cases[] = {
        {"earlier default", earlier, std::string(clip::kDefaultIgnoredApps)},
        {"one added", earlier + "\norg.example.Vault", earlier + "\norg.example.Vault"},
        {"one removed", "com.1password.1password\ncom.bitwarden.desktop",
         "com.1password.1password\ncom.bitwarden.desktop"},
        {"same names, other order",
         "org.keepassxc.keepassxc\ncom.1password.1password\ncom.agilebits.onepassword7\n"
         "com.bitwarden.desktop\ncom.apple.Passwords",
         "org.keepassxc.keepassxc\ncom.1password.1password\ncom.agilebits.onepassword7\ncom.bitwarden.desktop\n"
         "com.apple.Passwords"},
        {"emptied", "", ""},
    };
    for (const Case& c : cases) {
        Preferences preferences;
        preferences.clip_limit = 77;
        preferences.item_limit_mib = 64;
        preferences.ignored_apps = c.stored;
        ASSERT_TRUE(save(preferences)) << c.name;
        auto reopened = open_history(dir.path());
        ASSERT_TRUE(reopened) << reopened.error().chain();
        auto loaded = load_preferences(*reopened);
        ASSERT_TRUE(loaded) << c.name;
        EXPECT_EQ(loaded->ignored_apps, c.expected) << c.name;
        EXPECT_EQ(loaded->clip_limit, 77u) << c.name << ": the other settings stay";
        EXPECT_EQ(loaded->item_limit_mib, 64u) << c.name;
        // The first connection stayed open throughout, so it sees the new list only if the
        // reopening one committed it.
        auto seen_by_another = load_preferences(history());
        ASSERT_TRUE(seen_by_another) << c.name;
        EXPECT_EQ(*seen_by_another, *loaded) << c.name << ": written, not only seen by one connection";
    }
}

// Zero is a real value for the per-clip limit: it gets a row in item_limit and must not load back
// as the default 8.
TEST_F(PreferencesStore, SavedSettingsLoadBackAndTheShortcutIsWrittenWhenGiven) {
    Preferences preferences;
    preferences.clip_limit = 5;
    preferences.recording_paused = true;
    preferences.item_limit_mib = 0;
    ASSERT_TRUE(save(preferences, "shift+cmd+KeyV"));
    EXPECT_EQ(load_preferences(history()), preferences);
    EXPECT_EQ(value("SELECT mib FROM item_limit WHERE id = 1"), 0);
    EXPECT_EQ(value("SELECT count(*) FROM history_shortcut WHERE binding = 'shift+cmd+KeyV'"), 1);

    preferences.item_limit_mib = 3;
    ASSERT_TRUE(save(preferences));
    EXPECT_EQ(load_preferences(history()), preferences);
    EXPECT_EQ(value("SELECT count(*) FROM history_shortcut WHERE binding = 'shift+cmd+KeyV'"), 1)
        << "no binding given: the stored one stays";
}

TEST_F(PreferencesStore, ADamagedBlobFailsToLoadAndIsLeftAlone) {
    store_blob({1, 0, 0, 0, 2, 0, 0, 0});
    auto loaded = load_preferences(history());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message(), "Invalid settings.");
    // A failed load must not delete the row.
    EXPECT_EQ(value("SELECT count(*) FROM preferences"), 1);
}

TEST_F(PreferencesStore, HistoryLimitOneToSevenIsRefusedOnSaveAndLoad) {
    for (std::uint64_t mib : {0, 1, 7, 8}) {
        Preferences preferences;
        preferences.history_limit_mib = mib;
        bool valid = mib == 0 || mib == 8;
        auto saved = save(preferences);
        EXPECT_EQ(saved.has_value(), valid) << mib;
        if (!valid) {
            EXPECT_EQ(saved.error().message(), kCheckLimits);
        }

        // Encoding does not check the limits, so a refused value such as 7 can still reach the
        // row, and the load has to refuse it by itself.
        store_blob(encode_preferences(preferences));
        auto loaded = load_preferences(history());
        EXPECT_EQ(loaded.has_value(), valid) << mib;
        if (!valid) {
            EXPECT_EQ(loaded.error().message(), "Invalid settings.");
        }
    }
}

TEST_F(PreferencesStore, IgnoredAppsMayHoldUpTo8192Bytes) {
    Preferences preferences;
    preferences.ignored_apps = std::string(8192, 'a');
    ASSERT_TRUE(save(preferences));
    EXPECT_EQ(load_preferences(history()), preferences);

    preferences.ignored_apps += 'a';
    auto saved = save(preferences);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message(), kCheckLimits);
    // The list of 8193 bytes is put in the row directly, because the save above refused it.
    store_blob(encode_preferences(preferences));
    EXPECT_FALSE(load_preferences(history()));
}

// Saving must not accept a record that loading would then reject, or the settings would become
// unreadable. The malformed UTF-8 cases cover this, as do values on either side of the numeric
// limits.
TEST_F(PreferencesStore, WhatSavingAcceptsLoadsBackAndWhatItRefusesLeavesTheStoredRecord) {
    struct Case {
        const char* name;
        void (*change)(Preferences&);
        bool accepted;
    };
    const Case cases[] = {
        {"defaults", [](Preferences&) {}, true},
        {"utf8_names", [](Preferences& p) { p.ignored_apps = "org.приклад.App\ncom.example.日本"; }, true},
        {"invalid_byte", [](Preferences& p) { p.ignored_apps = "com.example\xFF"; }, false},
        {"lone_continuation", [](Preferences& p) { p.ignored_apps = "\x80"; }, false},
        {"overlong_slash", [](Preferences& p) { p.ignored_apps = "\xC0\xAF"; }, false},
        {"surrogate", [](Preferences& p) { p.ignored_apps = "\xED\xA0\x80"; }, false},
        {"cut_sequence", [](Preferences& p) { p.ignored_apps = "com.example.\xE2\x82"; }, false},
        {"history_limit_7", [](Preferences& p) { p.history_limit_mib = 7; }, false},
        {"list_too_long", [](Preferences& p) { p.ignored_apps = std::string(8193, 'a'); }, false},
        {"item_limit_too_large", [](Preferences& p) { p.item_limit_mib = std::uint64_t{1} << 63; }, false},
        {"largest_values",
         [](Preferences& p) {
             // These three fields may use all 64 bits, unlike the per-clip limit, whose largest
             // accepted value is 2^63 - 1.
             p.clip_limit = p.history_limit_mib = p.retention_days = ~std::uint64_t{0};
             p.item_limit_mib = (std::uint64_t{1} << 63) - 1;
         },
         true},
    };
    Preferences stored;
    stored.clip_limit = 77;
    ASSERT_TRUE(save(stored));
    for (const Case& c : cases) {
        Preferences preferences;
        c.change(preferences);
        EXPECT_EQ(save(preferences).has_value(), c.accepted) << c.name;
        // save_preferences, called without the settings transaction, must refuse the same values.
        // It stands left of the &&, so it also runs for accepted cases.
        EXPECT_FALSE(save_preferences(history(), preferences).has_value() && !c.accepted) << c.name;
        auto loaded = load_preferences(history());
        ASSERT_TRUE(loaded) << c.name << ": " << loaded.error().chain();
        EXPECT_EQ(*loaded, c.accepted ? preferences : stored) << c.name;
        if (c.accepted) {
            // Puts the known record back, so that a later refused case is compared with it and not
            // with what this case wrote.
            ASSERT_TRUE(save(stored));
        }
    }
}

TEST_F(PreferencesStore, LimitsBelowWhatPinnedClipsUseAreRefusedAndChangeNothing) {
    // Six pinned clips cost 12,000,000 bytes together. A clip limit of 5 is too low while 6 just
    // fits; 11 MiB is 11,534,336 bytes and too small, while 12 MiB is 12,582,912 and enough.
    for (int i = 0; i < 6; ++i) plant({.time = clock.now_ms(), .cost = 2'000'000, .space = 1});
    Preferences preferences;
    preferences.clip_limit = 5;
    auto saved = save(preferences);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message(), kPinnedExceed);

    preferences.clip_limit = 6;
    preferences.history_limit_mib = 11;  // 11.0 MiB < 12,000,000 bytes
    saved = save(preferences);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message(), kPinnedExceed);
    // The refused save must roll back its own transaction, or the next save on this connection
    // would start inside it.
    EXPECT_FALSE(history().in_transaction());
    EXPECT_EQ(value("SELECT count(*) FROM preferences"), 0);
    EXPECT_EQ(value("SELECT count(*) FROM item_limit"), 0);

    preferences.history_limit_mib = 12;
    EXPECT_TRUE(save(preferences));
}

TEST_F(PreferencesStore, APerClipLimitBeyondSigned64BitsIsRefused) {
    Preferences preferences;
    preferences.item_limit_mib = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
    auto saved = save(preferences);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message(), "The per-clip limit is too large.");
    EXPECT_EQ(value("SELECT count(*) FROM preferences"), 0);

    // Now exactly 2^63 - 1, the largest value a signed 64-bit column can hold.
    preferences.item_limit_mib -= 1;
    ASSERT_TRUE(save(preferences));
    EXPECT_EQ(load_preferences(history()), preferences);
}

TEST_F(PreferencesStore, ALowerClipLimitPrunesBeforeTheCallerCommits) {
    std::vector<std::int64_t> planted;
    // Adding i makes each clip newer than the one before, so a limit of 2 must keep the last two.
    for (int i = 0; i < 5; ++i) planted.push_back(plant({.time = clock.now_ms() - 10 + i}));
    Preferences preferences;
    preferences.clip_limit = 2;
    auto transaction = save_settings(history(), preferences, std::nullopt, clock);
    ASSERT_TRUE(transaction) << transaction.error().chain();
    // Read on the same connection before the commit: the pruning is already done inside the
    // returned transaction, so a caller can still undo it together with the settings.
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{planted[3], planted[4]}));
    ASSERT_TRUE(transaction->commit());
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{planted[3], planted[4]}));
}

TEST_F(PreferencesStore, ADroppedTransactionUndoesEverything) {
    ASSERT_TRUE(save(Preferences{}, "old"));
    for (int i = 0; i < 3; ++i) plant({.time = clock.now_ms()});
    Preferences preferences;
    preferences.clip_limit = 1;
    preferences.copy_only = true;
    {
        // Leaving this block destroys the transaction without a commit. That must bring back the
        // two pruned clips, the earlier settings and the old shortcut together.
        auto transaction = save_settings(history(), preferences, "new", clock);
        ASSERT_TRUE(transaction);
        EXPECT_EQ(value("SELECT count(*) FROM clips"), 1);
    }
    EXPECT_FALSE(history().in_transaction());
    EXPECT_EQ(value("SELECT count(*) FROM clips"), 3);
    EXPECT_EQ(load_preferences(history()), Preferences{});
    EXPECT_EQ(value("SELECT count(*) FROM history_shortcut WHERE binding = 'old'"), 1);
}

}  // namespace
}  // namespace quill::store
