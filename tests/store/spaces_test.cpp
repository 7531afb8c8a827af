/*
 * Checks creating, renaming, deleting and listing spaces, pinning clips to them, and the names
 * they are shown under. Built-in spaces are stored under Ukrainian names and translated only for
 * display, so the tests compare stored and displayed names separately. Each fixture test starts
 * with a new history whose three built-in spaces have the ids 1 to 3. The interface language is
 * shared state outside the fixture and also decides the text of error messages.
 */
#include <gtest/gtest.h>

#include "store/clip_rows.h"
#include "store/database.h"
#include "store/spaces.h"
#include "support/temp_dir.h"

namespace quill::store {
namespace {

class Spaces : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = open_history(dir_.path());
        ASSERT_TRUE(opened) << opened.error().chain();
        db_.emplace(std::move(*opened));
    }
    // The language outlives the fixture, so a test that switches to Ukrainian would otherwise
    // change the messages and names that later tests compare.
    void TearDown() override { set_language(Language::English); }

    std::vector<std::string> names() {
        std::vector<std::string> out;
        auto spaces = list_spaces(*db_);
        EXPECT_TRUE(spaces) << spaces.error().chain();
        for (const Space& space : spaces.value_or(std::vector<Space>{})) out.push_back(space.name);
        return out;
    }
    // Has no check of its own: a failed listing becomes an empty vector, which the expected names
    // then reject.
    std::vector<std::string> display_names() {
        std::vector<std::string> out;
        for (const Space& space : list_spaces(*db_).value_or(std::vector<Space>{}))
            out.push_back(space_display_name(space));
        return out;
    }
    // The clip must exist, since a row is expected. nullopt therefore means a NULL space, an
    // unpinned clip, and not a missing one.
    std::optional<std::int64_t> space_of(std::int64_t clip) {
        auto statement = db_->prepare("SELECT space FROM clips WHERE id = ?");
        statement->bind(1, clip);
        EXPECT_TRUE(*statement->step());
        return statement->optional_int64(0);
    }

    test::TempDir dir_;
    std::optional<Connection> db_;
};

TEST_F(Spaces, BuiltInSpacesComeFirstAndShowInTheInterfaceLanguage) {
    ASSERT_TRUE(create_space(*db_, "Zeta"));
    ASSERT_TRUE(create_space(*db_, "Alpha"));
    // Zeta stays ahead of Alpha: created spaces are not sorted by name.
    std::vector<std::string> stored{"Обране", "Особистий", "Робочий", "Zeta", "Alpha"};
    EXPECT_EQ(names(), stored);

    set_language(Language::English);
    EXPECT_EQ(display_names(), (std::vector<std::string>{"Favorites", "Personal", "Work", "Zeta", "Alpha"}));
    set_language(Language::Ukrainian);
    EXPECT_EQ(display_names(), stored);
}

TEST_F(Spaces, CreateTrimsTheNameAndRefusesADuplicate) {
    auto id = create_space(*db_, "  Recipes \t");
    ASSERT_TRUE(id) << id.error().chain();
    EXPECT_EQ(names().back(), "Recipes");

    auto again = create_space(*db_, "Recipes");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), "A space with this name already exists.");
    // The message is for the user; the SQLite error stays attached as the cause.
    ASSERT_NE(again.error().cause(), nullptr);
    EXPECT_NE(again.error().cause()->message().find("UNIQUE"), std::string::npos);
    set_language(Language::Ukrainian);
    // The clash is with the stored name, although in English that space is shown as "Favorites".
    EXPECT_EQ(create_space(*db_, "Обране").error().message(), "Простір із такою назвою вже існує.");
}

TEST_F(Spaces, ACreateThatFailsForAnotherReasonSaysSo) {
    // A history that cannot be written (read-only here; a full disk alike) refuses the insert.
    auto read_only = Connection::open((dir_ / kHistoryFileName).string(), {.read_only = true});
    ASSERT_TRUE(read_only);
    // Only a real name clash may be reported as one; any other failed insert gets the general
    // message.
    auto created = create_space(*read_only, "Recipes");
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().message(), "Couldn’t create the space.");
    ASSERT_NE(created.error().cause(), nullptr);
    EXPECT_NE(created.error().cause()->message().find("readonly"), std::string::npos) << created.error().chain();
}

TEST_F(Spaces, NameRuleCountsCharactersAsEnteredBlanksIncluded) {
    struct Case {
        std::string name;
        bool accepted;
    };
    // Length is counted before trimming: 63 letters and two blanks make 65 and are refused,
    // although 63 would remain. 62 letters and two blanks make exactly 64 and pass. A name of
    // blanks alone is refused, and U+00A0 is one of them.
    const Case cases[] = {
        {std::string(64, 'a'), true},
        {std::string(65, 'a'), false},
        {std::string(63, 'b') + "  ", false},
        {std::string(62, 'c') + "  ", true},
        // 64 characters of two bytes each.
        {[] {
             std::string s;
             // Comes to 128 bytes but 64 characters, so a limit counted in bytes would refuse it.
             for (int i = 0; i < 64; ++i) s += "ж";
             return s;
         }(),
         true},
        {"", false},
        {" \t\u00A0 ", false},
    };
    for (const Case& c : cases) {
        auto id = create_space(*db_, c.name);
        EXPECT_EQ(id.has_value(), c.accepted) << c.name.size() << " bytes";
        if (!c.accepted) {
            EXPECT_EQ(id.error().message(), "Use 1–64 characters for the name.");
        }
    }
    auto favorites = list_spaces(*db_)->front().id;
    auto renamed = rename_space(*db_, favorites, std::string(65, 'x'));
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error().message(), "Use 1–64 characters for the name.");
    EXPECT_EQ(names().front(), "Обране");
}

TEST_F(Spaces, RenamedFavoritesFreesItsNameForAnOrdinarySpace) {
    // Id 1 is the built-in Favorites. Its new name is trimmed as on creation.
    ASSERT_TRUE(rename_space(*db_, 1, " Улюблене "));
    set_language(Language::English);
    auto id = create_space(*db_, "Обране");
    ASSERT_TRUE(id) << id.error().chain();
    EXPECT_NE(*id, 1);

    auto spaces = list_spaces(*db_);
    ASSERT_TRUE(spaces);
    // Order goes by stored name: the new "Обране" leads, the old one is ordinary now.
    std::vector<Space> expected{{*id, "Обране", 0}, {2, "Особистий", 1}, {3, "Робочий", 2}, {1, "Улюблене", 0}};
    EXPECT_EQ(*spaces, expected);
    // Has the stored name and accent of Favorites but not its id, so it is shown untranslated even
    // in English.
    EXPECT_EQ(space_display_name((*spaces)[0]), "Обране");
    EXPECT_EQ(space_display_name((*spaces)[3]), "Улюблене");
}

TEST_F(Spaces, RenameFailuresChangeNothing) {
    ASSERT_TRUE(create_space(*db_, "Mine"));
    // Id 4 is the space just created, the first after the three built-in ones.
    auto taken = rename_space(*db_, 4, "Робочий");
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().message(), "Couldn’t rename the space.");
    // A rename that reaches no row is an error too, not a silent success.
    auto missing = rename_space(*db_, 99, "Other");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Couldn’t rename the space.");
    EXPECT_EQ(names(), (std::vector<std::string>{"Обране", "Особистий", "Робочий", "Mine"}));
    // Renaming to the same name is no conflict.
    EXPECT_TRUE(rename_space(*db_, 4, "Mine "));
}

TEST_F(Spaces, DeletingASpaceKeepsItsClipsUnpinned) {
    auto id = create_space(*db_, "Temporary");
    ASSERT_TRUE(id);
    std::int64_t a = test::insert_clip(*db_, {.space = *id});
    std::int64_t b = test::insert_clip(*db_, {.space = 2});
    EXPECT_EQ(delete_space(*db_, *id).value(), true);
    EXPECT_EQ(space_of(a), std::nullopt);
    EXPECT_EQ(space_of(b), 2);
    EXPECT_EQ(db_->query_int("SELECT count(*) FROM clips").value_or(-1), 2);
    // Deleting a space that is already gone is no error; the result only says that nothing was
    // deleted.
    EXPECT_EQ(delete_space(*db_, *id).value(), false);
}

TEST_F(Spaces, PinningMovesUnpinsAndRefusesAMissingSpace) {
    std::int64_t clip = test::insert_clip(*db_, {});
    EXPECT_EQ(pin_clip(*db_, clip, 1).value(), true);
    EXPECT_EQ(space_of(clip), 1);
    EXPECT_EQ(pin_clip(*db_, clip, 3).value(), true);
    EXPECT_EQ(space_of(clip), 3);

    // SQLite checks foreign keys only on connections that have it switched on, so this also shows
    // that open_history gives such a connection. The refused pin leaves the clip in space 3.
    auto missing = pin_clip(*db_, clip, 42);
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message().find("FOREIGN KEY"), std::string::npos) << missing.error().message();
    EXPECT_EQ(space_of(clip), 3);

    EXPECT_EQ(pin_clip(*db_, clip, std::nullopt).value(), true);
    EXPECT_EQ(space_of(clip), std::nullopt);
    // A missing clip gives false, whereas a missing space is an error.
    EXPECT_EQ(pin_clip(*db_, clip + 100, 1).value(), false);
}

TEST(SpaceDisplayName, RecognisesBuiltInSpacesOnlyByTheirMarks) {
    set_language(Language::English);
    struct Case {
        std::int64_t id;
        std::int64_t accent;
        std::string name;
        std::string shown;
    };
    // Id, accent and stored name must all match before a name is translated. "Обране" under id 5
    // has the wrong id, "Особистий" with accent 0 the wrong accent, and "Job" is a built-in space
    // that was renamed. Each is shown as stored.
    const Case cases[] = {
        {1, 0, "Обране", "Favorites"},    {5, 0, "Обране", "Обране"},       {2, 1, "Особистий", "Personal"},
        {2, 0, "Особистий", "Особистий"}, {3, 2, "Робочий", "Work"},        {3, 2, "Job", "Job"},
        {9, 1, "Робочий", "Робочий"},     {1, 0, "Favorites", "Favorites"},
    };
    for (const Case& c : cases) EXPECT_EQ(space_display_name(c.id, c.accent, c.name), c.shown) << c.name;
}

}  // namespace
}  // namespace quill::store
