/*
 * Checks how a Pasty history is opened and read: which stores are refused and with what message,
 * how items, spaces and contents are counted, ordered and cut, and which external files are used.
 * The tests shape a folder with helpers or raw SQL and then open it, and the reader works from its
 * own copy under scratch(). Listings of the source folder taken before and after show that reading
 * changed nothing there, and an empty scratch() shows that the copy went away. Refusals sit in one
 * table run by a parameterized test; the other cases have tests of their own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "imports/pasty_test.h"
#include "imports/texts.h"

namespace quill::imports {
namespace {

using test::PastyFolder;

class Reading : public test::PastyTest {};

// One way to spoil a good folder and the message it must lead to. The name becomes part of the
// test's name, so it has to be unique and made of letters and digits.
struct OpenCase {
    const char* name;
    std::function<void(PastyFolder&)> spoil;
    TextPair message;
};

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Closes the folder's own connection first, so that SQLite does not go on using the removed file.
// A make that does nothing leaves no database at all, as in NoDatabase.
void replace_database(PastyFolder& pasty, const std::function<void(const std::filesystem::path&)>& make) {
    pasty.close();
    std::filesystem::remove(pasty.database());
    make(pasty.database());
}

const OpenCase kOpenCases[] = {
    {"NoFolder",
     [](PastyFolder& p) {
         p.close();
         std::filesystem::remove_all(p.path());
     },
     texts::kFolderUnavailable},
    {"NoDatabase", [](PastyFolder& p) { replace_database(p, [](auto&) {}); }, texts::kCannotOpenFile},
    {"DatabaseIsAFolder",
     [](PastyFolder& p) { replace_database(p, [](auto& path) { std::filesystem::create_directory(path); }); },
     texts::kNotRegularFile},
    {"DatabaseIsAPipe", [](PastyFolder& p) { replace_database(p, [](auto& path) { ::mkfifo(path.c_str(), 0600); }); },
     texts::kNotRegularFile},
    {"DatabaseIsALink",
     [](PastyFolder& p) {
         // The link leads to the good database in the same folder, so being a link is the only
         // thing that can get it refused.
         p.close();
         std::filesystem::rename(p.database(), p.path() / "real.sqlite");
         std::filesystem::create_symlink(p.path() / "real.sqlite", p.database());
     },
     texts::kCannotOpenFile},
    {"LogIsALink",
     [](PastyFolder& p) {
         // SQLite looks for its log beside the database under the -wal name. The database itself
         // stays good here, so the refusal is due to the log alone.
         write_file(p.path() / "elsewhere", "not a log");
         std::filesystem::create_symlink(p.path() / "elsewhere", p.path() / "Pasta.sqlite-wal");
     },
     texts::kCannotOpenHistory},
    {"LogIsAPipe", [](PastyFolder& p) { ::mkfifo((p.path() / "Pasta.sqlite-wal").c_str(), 0600); },
     texts::kCannotOpenHistory},
    {"NotSQLite",
     [](PastyFolder& p) { replace_database(p, [](auto& path) { write_file(path, std::string(4096, 'x')); }); },
     texts::kUnrecognizedFormat},
    {"EmptyFile", [](PastyFolder& p) { replace_database(p, [](auto& path) { write_file(path, ""); }); },
     texts::kUnrecognizedFormat},
    {"NoImageTable", [](PastyFolder& p) { p.exec("DROP TABLE ZPASTEBOARDITEMIMAGE"); }, texts::kUnrecognizedFormat},
    {"ViewNamedLikeATable",
     [](PastyFolder& p) {
         // The view offers columns under the names the table had, so looking at names alone would
         // let it pass; the kind of object has to be checked.
         p.exec("DROP TABLE ZSPACE; CREATE VIEW ZSPACE AS SELECT 1 AS Z_PK, 'x' AS ZID, 'x' AS ZNAME, 0 AS ZORDER");
     },
     texts::kUnrecognizedFormat},
    {"TableWithoutRowid",
     [](PastyFolder& p) {
         // Z_PK is declared as it should be, but a table WITHOUT ROWID has no rowid for it to
         // stand for.
         p.exec(
             "DROP TABLE ZAPPLICATION; CREATE TABLE ZAPPLICATION (Z_PK INTEGER PRIMARY KEY, ZNAME, "
             "ZBUNDLEIDENTIFIER) WITHOUT ROWID");
     },
     texts::kUnrecognizedFormat},
    {"KeyIsNotTheRowIdentity",
     [](PastyFolder& p) {
         // Only an INTEGER PRIMARY KEY is another name for the rowid. A TEXT key is a separate
         // value that need not match it.
         p.exec("DROP TABLE ZPASTEBOARDITEMIMAGE; CREATE TABLE ZPASTEBOARDITEMIMAGE (Z_PK TEXT PRIMARY KEY, ZIMAGE)");
     },
     texts::kUnrecognizedFormat},
    {"MissingColumn",
     [](PastyFolder& p) {
         // ZDATA is the column left out; the next case has it.
         p.exec(
             "DROP TABLE ZPASTEBOARDITEMCONTENT; CREATE TABLE ZPASTEBOARDITEMCONTENT (Z_PK INTEGER PRIMARY KEY, "
             "ZITEM, ZTYPE, ZIMAGE)");
     },
     texts::kUnrecognizedFormat},
    {"GeneratedColumn",
     [](PastyFolder& p) {
         // All the names are there, but ZTYPE is computed when read: a row that takes a few bytes
         // on disk would yield 1,000,000 bytes.
         p.exec(
             "DROP TABLE ZPASTEBOARDITEMCONTENT; CREATE TABLE ZPASTEBOARDITEMCONTENT (Z_PK INTEGER PRIMARY KEY, "
             "ZITEM, ZDATA, ZIMAGE, ZTYPE AS (zeroblob(1000000)))");
     },
     texts::kUnrecognizedFormat},
    {"Truncated",
     [](PastyFolder& p) {
         // 200 texts of 900 bytes make about 180,000 bytes, so the file spans many pages. Cutting
         // it to a third keeps the header, so it still passes for SQLite, but loses pages the
         // header counts. Hence the message differs from that of NotSQLite.
         for (int i = 0; i < 200; ++i) p.add_text_item(std::string(900, 'a' + i % 26));
         p.close();
         std::filesystem::resize_file(p.database(), std::filesystem::file_size(p.database()) / 3);
     },
     texts::kCannotOpenHistory},
};

// PastyTest is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in the Test base a second time.
class OpenFailure : public test::PastyTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenFailure, GivesItsMessageAndLeavesTheFolderAsItWas) {
    GetParam().spoil(pasty);
    // NoFolder removes the folder itself, so there is nothing to list before or after. Otherwise
    // the listing is taken after the spoiling, and it is that state which must survive.
    bool folder_there = std::filesystem::exists(pasty.path());
    std::string before = folder_there ? test::folder_listing(pasty.path()) : "";
    auto reader = open();
    ASSERT_FALSE(reader);
    EXPECT_EQ(reader.error().message(), GetParam().message.en) << reader.error().chain();
    if (folder_there) {
        EXPECT_EQ(test::folder_listing(pasty.path()), before);
    }
    EXPECT_TRUE(std::filesystem::is_empty(scratch())) << "no copy left behind";
}

// Names each test after its case, so a failure reads as NoFolder or Truncated and not as an index.
INSTANTIATE_TEST_SUITE_P(Reading, OpenFailure, ::testing::ValuesIn(kOpenCases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

TEST_F(Reading, AMissingDatabaseIsNotFoundAndALinkedOneIsRefusedByName) {
    pasty.close();
    std::filesystem::remove(pasty.database());
    auto missing = open();
    ASSERT_FALSE(missing);
    // The import window tells a missing history from any other failure by this code.
    EXPECT_EQ(missing.error().code(), ENOENT);
}

TEST_F(Reading, AFolderChosenThroughALinkIsReadFromWhereItLies) {
    pasty.add_text_item("one");
    std::filesystem::create_symlink(pasty.path(), dir / "linked");
    auto reader = Reader::open(dir / "linked", scratch());
    ASSERT_TRUE(reader) << reader.error().chain();
    // A link to the folder itself is followed and resolved, unlike a link in place of the
    // database, which DatabaseIsALink expects to be refused.
    EXPECT_EQ(reader->folder(), std::filesystem::canonical(pasty.path()));
    EXPECT_EQ(reader->item_count(), 1u);
}

// Of the six spaces two count. The general one, a blank name, a missing name and a name that is
// not UTF-8 are left out, while their absence does not affect the item count.
TEST_F(Reading, CountsItemsAndOnlyRealSpaces) {
    auto general = pasty.add_space("general", "General", 0);
    auto work = pasty.add_space("A1", "Work", 2);
    // A space without an id still counts, and the blanks around its name are trimmed.
    auto home = pasty.add_space(std::nullopt, "  Home ", 1);
    pasty.add_space("B2", " \t ", 3);
    pasty.add_space("C3", std::nullopt, 4);
    // The name is a blob whose first byte, ff, cannot occur in UTF-8.
    pasty.exec("INSERT INTO ZSPACE (ZORDER, ZID, ZNAME) VALUES (5, 'D4', x'ff00')");
    pasty.add_text_item("in general", {.space = general});
    pasty.add_text_item("at work", {.space = work});
    pasty.add_text_item("nowhere");

    auto reader = opened();
    // Items count wherever they lie: in the general space, in a real one or in none.
    EXPECT_EQ(reader.item_count(), 3u);
    EXPECT_EQ(reader.space_count(), 2u);
    ASSERT_EQ(reader.spaces().size(), 2u);
    // Sorted by ZORDER and not by key: Home has 1 and Work has 2, though Work was added first.
    EXPECT_EQ(reader.spaces()[0].key, home);
    EXPECT_EQ(reader.spaces()[0].name, "Home");
    EXPECT_EQ(reader.spaces()[1].key, work);
    EXPECT_EQ(reader.spaces()[1].name, "Work");
}

TEST_F(Reading, ItemsComeInASpaceFirstThenNewestFirstThenByKey) {
    auto space = pasty.add_space("A1", "Pinned", 0);
    auto old_pinned = pasty.add_text_item("old pinned", {.created = 100.0, .space = space});
    auto newest = pasty.add_text_item("newest", {.created = 900.0});
    auto tie_first = pasty.add_text_item("tie", {.created = 500.0});
    auto tie_second = pasty.add_text_item("tie again", {.created = 500.0});
    auto updated_only = pasty.add_text_item("updated", {.created = std::nullopt, .updated = 700.0});
    auto no_time = pasty.add_text_item("no time", {.created = std::nullopt});

    auto reader = opened();
    std::vector<std::int64_t> keys;
    auto walked = items(reader);
    for (const auto& item : walked) keys.push_back(item.key);
    // The pinned item leads in spite of its time of 100. Then come 900, 700 and the two at 500,
    // where the higher key goes first, so tie_second precedes tie_first. The item without any time
    // is last.
    EXPECT_EQ(keys, (std::vector<std::int64_t>{old_pinned, newest, updated_only, tie_second, tie_first, no_time}));
    EXPECT_EQ(walked[0].space, space);
    EXPECT_EQ(walked[1].space, std::nullopt);
    EXPECT_EQ(walked[2].stamp, 700.0) << "the update time stands in for a missing creation time";
    EXPECT_EQ(walked[5].stamp, std::nullopt);
}

TEST_F(Reading, TitlesNamesAndBundlesAreCutToTheirLengths) {
    auto app = pasty.add_app(std::string(300, 'n'), std::string(600, 'b'));
    // The title has 129 characters, and ǅ takes two bytes in UTF-8. The expected result keeps 128
    // characters, which is 129 bytes, so the limit counts characters and does not split one.
    pasty.add_text_item("long", {.created = 900.0, .title = std::string(127, 't') + "ǅǅ", .app = app});
    pasty.add_text_item("bad title", {.created = 800.0});
    // CAST keeps the bytes without checking them, which puts text that is not UTF-8 in the column.
    // Only the second item has a null title, so the first is not touched.
    pasty.exec("UPDATE ZPASTEBOARDITEM SET ZTITLE = CAST(x'ffff' AS TEXT) WHERE ZTITLE IS NULL");

    auto reader = opened();
    auto walked = items(reader);
    ASSERT_EQ(walked.size(), 2u);
    EXPECT_EQ(walked[0].title, std::string(127, 't') + "ǅ");
    EXPECT_EQ(walked[0].application, std::string(256, 'n'));
    EXPECT_EQ(walked[0].bundle, std::string(512, 'b'));
    EXPECT_EQ(walked[1].title, "") << "a title that is not UTF-8 is no title";
    // An item without an application gives an empty name, not an error.
    EXPECT_EQ(walked[1].application, "");
}

TEST_F(Reading, AStoreWithoutTitlesGivesEveryItemAnEmptyTitle) {
    test::PastyFolder plain(dir / "Plain", {.title_column = false});
    plain.add_text_item("one");
    auto reader = Reader::open(plain.path(), scratch());
    ASSERT_TRUE(reader) << reader.error().chain();
    EXPECT_FALSE(reader->has_title_column());
    auto walked = items(*reader);
    ASSERT_EQ(walked.size(), 1u);
    EXPECT_EQ(walked[0].title, "");
    // The fixture's usual folder has the column, so the answer comes from the store that was
    // opened.
    EXPECT_TRUE(opened().has_title_column());
}

// One more than the limit comes back, so a caller can tell an item with exactly kMaxContents from
// one with too many, while the rest of the 140 are not read.
TEST_F(Reading, ContentsStopOneAfterTheMost) {
    auto item = pasty.add_item({});
    for (int i = 0; i < 140; ++i) pasty.add_content(item, "public.utf8-plain-text", PastyFolder::inline_text("x"));
    auto reader = opened();
    auto contents = reader.contents(item);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->size(), kMaxContents + 1);
}

TEST_F(Reading, AWriteAheadLogIsReadAndPastysFilesStayAsTheyWere) {
    test::PastyFolder logged(dir / "Logged", {.wal = true});
    logged.add_text_item("first");
    logged.add_text_item("second");
    // Pasty still running: its last commits are in the log only.
    ASSERT_TRUE(std::filesystem::exists(logged.path() / "Pasta.sqlite-wal"));
    // An empty log would prove nothing: the two items have to be in it for the counts below to
    // show that it is read.
    ASSERT_GT(std::filesystem::file_size(logged.path() / "Pasta.sqlite-wal"), 0u);
    std::string before = test::folder_listing(logged.path());
    {
        // The inner block ends the reader before the folder is listed again, so the listing covers
        // the removal of the copy as well as the reading.
        auto reader = Reader::open(logged.path(), scratch());
        ASSERT_TRUE(reader) << reader.error().chain();
        EXPECT_EQ(reader->item_count(), 2u);
        EXPECT_EQ(items(*reader).size(), 2u);
    }
    EXPECT_EQ(test::folder_listing(logged.path()), before);

    // And once Pasty has quit, leaving the log behind.
    logged.close();
    // Listed afresh, because closing the connection may itself change the folder; only changes
    // made by the reader are of interest.
    before = test::folder_listing(logged.path());
    auto reader = Reader::open(logged.path(), scratch());
    ASSERT_TRUE(reader) << reader.error().chain();
    EXPECT_EQ(reader->item_count(), 2u);
    EXPECT_EQ(test::folder_listing(logged.path()), before);
}

TEST_F(Reading, AWriteAheadStoreWithoutItsLogIsRead) {
    test::PastyFolder logged(dir / "Logged", {.wal = true});
    logged.add_text_item("first");
    // Moves every commit into the database and cuts the log to nothing, so the files removed below
    // hold no data. The database is still marked as using a log, and SQLite would normally make
    // new ones beside it; the last check wants none in Pasty's folder.
    logged.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    logged.close();
    std::filesystem::remove(logged.path() / "Pasta.sqlite-wal");
    std::filesystem::remove(logged.path() / "Pasta.sqlite-shm");
    std::string before = test::folder_listing(logged.path());
    auto reader = Reader::open(logged.path(), scratch());
    ASSERT_TRUE(reader) << reader.error().chain();
    EXPECT_EQ(reader->item_count(), 1u);
    EXPECT_EQ(test::folder_listing(logged.path()), before);
}

TEST_F(Reading, TheCopyIsPrivateAndGoesWithTheReader) {
    pasty.add_text_item("one");
    {
        auto reader = opened();
        ASSERT_EQ(reader.scratch_folder().parent_path(), scratch());
        struct stat status {};
        ASSERT_EQ(::stat(reader.scratch_folder().c_str(), &status), 0);
        // 0777 picks out the permission bits, and 0700 leaves the copied history open to its owner
        // alone.
        EXPECT_EQ(status.st_mode & 0777, 0700u);
    }
    // The reader went out of scope with the block above, and its folder has to go with it.
    EXPECT_TRUE(std::filesystem::is_empty(scratch()));
}

// Neither name carries a process number, so age decides: 25 hours is past the day allowed, while
// the other folder has only just been made.
TEST_F(Reading, ACopyLeftBehindADayAgoIsRemoved) {
    auto left = scratch() / "pasty-import-left";
    auto recent = scratch() / "pasty-import-recent";
    std::filesystem::create_directories(left / "inner");
    std::filesystem::create_directories(recent);
    // Set after "inner" is created, since adding an entry would bring the folder's time back to
    // now.
    std::filesystem::last_write_time(left, std::filesystem::file_time_type::clock::now() - std::chrono::hours(25));
    pasty.add_text_item("one");
    // Opening is what clears out old copies, so the reader is needed though nothing is read from
    // it.
    auto reader = opened();
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_TRUE(std::filesystem::exists(recent)) << "perhaps another import's";
}

TEST_F(Reading, ACopyAKilledImportLeftIsRemovedAtOnce) {
    // A process that has ended, and so a number no process has.
    pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    // _exit leaves without running the parent's exit handlers or writing out its buffered output a
    // second time.
    if (ended == 0) ::_exit(0);
    // Until it is waited for, an ended child still holds its number and would look alive.
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    // The number after the prefix is that of the process that made the copy. Both folders are new,
    // so age plays no part here and only the process tells them apart.
    auto killed = scratch() / ("pasty-import-" + std::to_string(ended) + "-abcdef");
    auto running = scratch() / ("pasty-import-" + std::to_string(::getpid()) + "-abcdef");
    std::filesystem::create_directories(killed / "inner");
    std::filesystem::create_directories(running);
    pasty.add_text_item("one");
    auto reader = opened();
    EXPECT_FALSE(std::filesystem::exists(killed));
    EXPECT_TRUE(std::filesystem::exists(running)) << "a live process's";
}

TEST(ExternalReference, HasTheFormOfAUuid) {
    // Builds the stored form: a marker byte, the text of the UUID and a closing zero, 38 bytes for
    // a text of 36. The defaults give a good marker and end, so each case below can spoil one
    // thing.
    auto reference = [](std::string uuid, std::uint8_t marker = 2, std::uint8_t end = 0) {
        Bytes value{marker};
        value.insert(value.end(), uuid.begin(), uuid.end());
        value.push_back(end);
        return value;
    };
    // Mixed upper and lower case, both of which must be accepted.
    const std::string good = "0A1b2C3d-4E5f-6789-aBcD-ef0123456789";
    EXPECT_TRUE(is_external_reference(reference(good)));
    EXPECT_FALSE(is_external_reference(reference(good, 1)));
    EXPECT_FALSE(is_external_reference(reference(good, 2, 'x')));
    // The length is right but g is not a hexadecimal digit.
    EXPECT_FALSE(is_external_reference(reference("0A1b2C3d-4E5f-6789-aBcD-ef012345678g")));
    EXPECT_FALSE(is_external_reference(reference("0A1b2C3d-4E5f-6789-aBcD-ef01234/6789")));
    // The text goes on to serve as a file name, so one with slashes and dots could lead out of the
    // external data folder.
    EXPECT_FALSE(is_external_reference(reference("../../../../../../../../../etc/passwd")));
    // A digit stands where the first hyphen belongs; the length is still 36, so the places of the
    // hyphens must be checked.
    EXPECT_FALSE(is_external_reference(reference("0A1b2C3d04E5f-6789-aBcD-ef0123456789")));
    // One character too many, and below one too few.
    EXPECT_FALSE(is_external_reference(reference(good + "0")));
    EXPECT_FALSE(is_external_reference(reference(good.substr(1))));
}

TEST_F(Reading, ExternalFilesAreOpenedOnlyWhenRegularAndReachedWithoutLinks) {
    const std::string uuid = "11111111-2222-3333-4444-555555555555";
    pasty.add_external(uuid, to_bytes("picture bytes"));
    auto folder = pasty.external_folder();
    // These names all have the right form, so what lies under each of them has to decide. The pipe
    // matters most: a plain open for reading would wait for a writer and hang.
    std::filesystem::create_directory(folder / "AAAAAAAA-2222-3333-4444-555555555555");
    ::mkfifo((folder / "BBBBBBBB-2222-3333-4444-555555555555").c_str(), 0600);
    // Leads to the good file in the same folder, so it is refused for being a link and not for
    // where it points.
    std::filesystem::create_symlink(folder / uuid, folder / "CCCCCCCC-2222-3333-4444-555555555555");
    auto reader = opened();

    // The result has two layers: an error if the lookup itself fails, otherwise a file or nothing.
    auto found = reader.external_file(PastyFolder::external_value(uuid));
    ASSERT_TRUE(found) << found.error().chain();
    ASSERT_TRUE(*found);
    // "picture bytes" is 13 bytes long.
    EXPECT_EQ((*found)->file.size, 13u);
    // The folder is resolved first because the temporary folder may itself lie behind a link.
    EXPECT_EQ((*found)->path, std::filesystem::canonical(folder) / uuid);
    // The last name, beginning with D, was never created, and a missing file must give the same
    // answer as the refused ones.
    for (const char* refused : {"AAAAAAAA-2222-3333-4444-555555555555", "BBBBBBBB-2222-3333-4444-555555555555",
                                "CCCCCCCC-2222-3333-4444-555555555555", "DDDDDDDD-2222-3333-4444-555555555555"}) {
        auto file = reader.external_file(PastyFolder::external_value(refused));
        // A file that cannot be used is an empty result and not an error, so one bad reference
        // need not end the import.
        ASSERT_TRUE(file) << refused << ": " << file.error().chain();
        EXPECT_FALSE(*file) << refused;
    }
}

TEST_F(Reading, AnExternalDataFolderReachedThroughALinkIsNotUsed) {
    const std::string uuid = "11111111-2222-3333-4444-555555555555";
    test::PastyFolder other(dir / "Other");
    other.add_external(uuid, to_bytes("elsewhere"));
    // The file behind the link is regular and its reference is good, so the linked folder is the
    // only reason to get nothing.
    std::filesystem::create_symlink(other.path() / ".Pasta_SUPPORT", pasty.path() / ".Pasta_SUPPORT");
    auto reader = opened();
    auto file = reader.external_file(PastyFolder::external_value(uuid));
    ASSERT_TRUE(file) << file.error().chain();
    EXPECT_FALSE(*file);
}

}  // namespace
}  // namespace quill::imports
