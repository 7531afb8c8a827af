/*
 * Checks how open_history creates, migrates, repairs or refuses a history file. Tests build the
 * starting file through raw, which opens it without any of those steps, close that connection,
 * call open_history and then look at the schema, the rows or the bytes of the file. Older files
 * are made by running the old schemas one after another. Refusals and failed migrations must leave
 * the file at the version it had. The remaining tests cover permissions, the folder lookup, two
 * simultaneous openers and the errors that count as a shortage of descriptors.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>

#include "clip/payload.h"
#include "store/database.h"
#include "store/old_schemas.h"
#include "support/temp_dir.h"

namespace quill::store {
namespace {

using test::TempDir;

Connection raw(const std::filesystem::path& file) {
    auto connection = Connection::open(file.string(), {});
    // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_TRUE(connection);
    return std::move(*connection);
}

std::int64_t count(Connection& db, const std::string& sql) {
    auto value = db.query_int(sql);
    EXPECT_TRUE(value) << (value ? "" : value.error().message());
    // A failed query is reported above and then yields -1, which also fails the caller's
    // comparison with a real count.
    return value.value_or(-1);
}

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Builds a history file at `version` (1 to 3) with the SQL that version wrote.
void make_old_history(const std::filesystem::path& folder, int version) {
    // The schemas build on each other: version 3 is reached by running all three in turn, just as
    // a file that grew through the releases would have been. A failed ASSERT leaves only this
    // helper, not the calling test.
    std::filesystem::create_directories(folder);
    Connection db = raw(folder / kHistoryFileName);
    ASSERT_TRUE(db.exec(test::kSchemaV1));
    if (version >= 2) {
        ASSERT_TRUE(db.exec(test::kSchemaV2));
    }
    if (version >= 3) {
        ASSERT_TRUE(db.exec(test::kSchemaV3));
    }
}

void insert_clip(Connection& db, int id, const std::string& kind, const std::string& preview, const std::string& search,
                 const ClipContent& content, std::int64_t cost = 1000) {
    // Names only columns that a version 1 file already has, so the helper works on old files. The
    // cost is stored as given and not computed, which lets the migration tests check how it is
    // adjusted.
    auto insert = db.prepare(
        "INSERT INTO clips (id, hash, kind, preview, search, source, bundle, source_search, time, bytes, cost) "
        "VALUES (?, randomblob(32), ?, ?, ?, 'App', '', 'app ', 1000, 10, ?)");
    ASSERT_TRUE(insert);
    insert->bind(1, id).bind(2, kind).bind(3, preview).bind(4, search).bind(5, cost);
    ASSERT_TRUE(insert->run());
    auto payload = db.prepare("INSERT INTO content (id, payload, thumb) VALUES (?, ?, x'')");
    ASSERT_TRUE(payload);
    Bytes encoded = clip::encode_payload(content);
    payload->bind(1, id).bind_blob(2, encoded);
    ASSERT_TRUE(payload->run());
}

ClipContent text_content(const std::string& type, const std::string& text) {
    return {ClipItem{{{type, to_bytes(text)}}}};
}

void expect_current_schema(Connection& db) {
    EXPECT_EQ(count(db, "PRAGMA user_version"), 4);
    // Each count equals the number of names listed, so a single missing table, column or index
    // makes it fall short. Anything added to the schema has to be added to both the list and the
    // number.
    EXPECT_EQ(count(db,
                    "SELECT count(*) FROM pragma_table_list WHERE name IN "
                    "('history_shortcut','pasty_import_offer','item_limit','panel_layout','onboarding',"
                    "'preferences','spaces','clips','content')"),
              9);
    EXPECT_EQ(count(db,
                    "SELECT count(*) FROM pragma_table_info('clips') WHERE name IN "
                    "('preview_pending','preview_kind','web_host')"),
              3);
    EXPECT_EQ(count(db, "SELECT count(*) FROM pragma_index_list('clips') WHERE name IN ('recent','pending_files')"), 2);
}

TEST(Database, NewHistoryHasTheCurrentSchemaAndSeeds) {
    TempDir dir;
    // None of these three folders exists yet; open_history has to create them all.
    auto folder = dir / "a/b/Quillstack";
    auto db = open_history(folder);
    ASSERT_TRUE(db) << db.error().chain();
    expect_current_schema(*db);

    auto spaces = db->prepare("SELECT id, name, accent FROM spaces ORDER BY id");
    ASSERT_TRUE(spaces);
    std::vector<std::tuple<std::int64_t, std::string, std::int64_t>> rows;
    while (*spaces->step()) rows.emplace_back(spaces->int64(0), spaces->text(1), spaces->int64(2));
    std::vector<std::tuple<std::int64_t, std::string, std::int64_t>> expected{
        {1, "Обране", 0}, {2, "Особистий", 1}, {3, "Робочий", 2}};
    EXPECT_EQ(rows, expected);

    EXPECT_EQ(count(*db, "SELECT progress FROM onboarding WHERE id = 1"), 0);
    EXPECT_EQ(count(*db, "SELECT count(*) FROM pasty_import_offer WHERE id = 1"), 1);
    // The settings tables start empty, since a missing row stands for the default. Only the
    // onboarding row, the import offer and the three spaces are seeded.
    EXPECT_EQ(count(*db, "SELECT count(*) FROM preferences"), 0);
    EXPECT_EQ(count(*db, "SELECT count(*) FROM history_shortcut"), 0);
    EXPECT_EQ(count(*db, "SELECT count(*) FROM item_limit"), 0);
    EXPECT_EQ(count(*db, "SELECT count(*) FROM panel_layout"), 0);
    EXPECT_EQ(count(*db, "PRAGMA auto_vacuum"), 1);
    // SQLite keeps foreign_keys for the connection and not in the file, so it has to be switched
    // on at every open. Without it references between tables would go unchecked.
    EXPECT_EQ(count(*db, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(count(*db, "PRAGMA secure_delete"), 1);
    // A negative cache size counts KiB instead of pages, so this is 1 MiB whatever the page size.
    EXPECT_EQ(count(*db, "PRAGMA cache_size"), -1024);
    EXPECT_EQ(count(*db, "PRAGMA temp_store"), 2);
}

TEST(Database, FolderAndFileArePrivate) {
    TempDir dir;
    ::umask(0);
    // With the umask at 0 nothing is stripped from new files, so the modes below come from
    // open_history itself. The umask belongs to the whole process and is set to 022 right after
    // the call.
    auto folder = dir / "new/Quillstack";
    auto db = open_history(folder);
    ::umask(022);
    ASSERT_TRUE(db);
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The parent folder was created on the way and has to be just as private as the last one.
    ASSERT_EQ(::stat((dir / "new").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((folder / kHistoryFileName).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(Database, ExistingFolderKeepsItsPermissions) {
    TempDir dir;
    auto folder = dir / "Quillstack";
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
    // The private mode is only for folders that open_history creates. An existing one keeps what
    // its owner chose, here 0755.
    ASSERT_TRUE(open_history(folder));
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
}

TEST(Database, RefusesASymbolicLinkAsTheHistoryFile) {
    TempDir dir;
    std::filesystem::create_directory(dir / "Quillstack");
    { std::ofstream(dir / "elsewhere.sqlite3"); }
    // The target exists, so the open can't fail merely because the link leads nowhere.
    std::filesystem::create_symlink(dir / "elsewhere.sqlite3", dir / "Quillstack" / kHistoryFileName);
    EXPECT_FALSE(open_history(dir / "Quillstack"));
}

// A version this build does not know: a newer release's, or a negative one, which no release
// writes (read as a step number it would run steps that do not exist).
struct UnknownVersion {
    const char* name;
    const char* sql;
};

class UnknownSchemaVersion : public ::testing::TestWithParam<UnknownVersion> {};

TEST_P(UnknownSchemaVersion, IsRefusedUntouched) {
    TempDir dir;
    auto folder = dir / "Quillstack";
    std::filesystem::create_directory(folder);
    {
        // The inner scope closes this connection before the bytes are read, so nothing of its own
        // can still change the file.
        Connection db = raw(folder / kHistoryFileName);
        ASSERT_TRUE(db.exec(GetParam().sql));
    }
    std::string before = read_file(folder / kHistoryFileName);
    auto db = open_history(folder);
    ASSERT_FALSE(db);
    // Both cases get this message, the negative version as well as the newer one.
    EXPECT_EQ(db.error().message(), "This history was created by a newer version of Quillstack.");
    // Compares the whole file byte by byte, so even a write that leaves the tables alone would
    // show. The missing journal below means that no unfinished transaction was left behind either.
    EXPECT_EQ(read_file(folder / kHistoryFileName), before);
    EXPECT_FALSE(std::filesystem::exists(folder / (std::string(kHistoryFileName) + "-journal")));
}

INSTANTIATE_TEST_SUITE_P(
    Database, UnknownSchemaVersion,
    ::testing::Values(
        UnknownVersion{"Newer", "CREATE TABLE future (x); INSERT INTO future VALUES (1); PRAGMA user_version = 5;"},
        UnknownVersion{"Negative", "CREATE TABLE other (x); PRAGMA user_version = -1;"}),
    [](const ::testing::TestParamInfo<UnknownVersion>& case_info) { return std::string(case_info.param.name); });

// The parameter is the schema version from which the file starts.
class Migration : public ::testing::TestWithParam<int> {};

TEST_P(Migration, OlderFileReachesTheCurrentSchema) {
    TempDir dir;
    auto folder = dir / "Quillstack";
    make_old_history(folder, GetParam());
    {
        Connection db = raw(folder / kHistoryFileName);
        // Progress is set only for version 3, and must survive the migration. From versions 1 and
        // 2 it has to come out as 0.
        if (GetParam() == 3) {
            ASSERT_TRUE(db.exec("UPDATE onboarding SET progress = 3"));
        }
        // One name collides with a seeded space and one doesn't. The total of four below is
        // therefore the three seeded names plus “Мій”; a duplicate would make it five.
        ASSERT_TRUE(db.exec("INSERT INTO spaces (name) VALUES ('Робочий'), ('Мій')"));
    }
    auto db = open_history(folder);
    ASSERT_TRUE(db) << db.error().chain();
    expect_current_schema(*db);
    // The user's own "Робочий" is kept, not duplicated, and becomes the work space.
    EXPECT_EQ(count(*db, "SELECT count(*) FROM spaces WHERE name = 'Робочий'"), 1);
    EXPECT_EQ(count(*db, "SELECT accent FROM spaces WHERE name = 'Робочий'"), 2);
    EXPECT_EQ(count(*db, "SELECT accent FROM spaces WHERE name = 'Особистий'"), 1);
    EXPECT_EQ(count(*db, "SELECT accent FROM spaces WHERE name = 'Обране'"), 0);
    EXPECT_EQ(count(*db, "SELECT accent FROM spaces WHERE name = 'Мій'"), 0);
    EXPECT_EQ(count(*db, "SELECT count(*) FROM spaces"), 4);
    EXPECT_EQ(count(*db, "SELECT progress FROM onboarding"), GetParam() == 3 ? 3 : 0);
}

INSTANTIATE_TEST_SUITE_P(Database, Migration, ::testing::Values(1, 2, 3));

TEST(Database, VersionOneFileLinkClipsBecomeFilesOrWebLinks) {
    TempDir dir;
    auto folder = dir / "Quillstack";
    make_old_history(folder, 1);
    {
        Connection db = raw(folder / kHistoryFileName);
        // Five clips, one for each way through the migration: a file link, a web link with port
        // and query, a link without a path kept as plain text, a url clip that is no link, and a
        // text clip that looks like one. The costs differ so that a mix-up of rows would show.
        insert_clip(db, 1, "url", "file:///tmp/a.txt", "file:///tmp/a.txt",
                    text_content("public.url", "file:///tmp/a.txt"));
        insert_clip(db, 2, "url", "https://Example.com:8080/a%20b?q=1", "https://example.com:8080/a%20b?q=1",
                    text_content("public.url", "https://Example.com:8080/a%20b?q=1"), 2000);
        insert_clip(db, 3, "url", "HTTP://site.org", "link", text_content("public.utf8-plain-text", "HTTP://site.org"),
                    3000);
        insert_clip(db, 4, "url", "files: not a link", "files: not a link",
                    text_content("public.utf8-plain-text", "files: not a link"), 4000);
        insert_clip(db, 5, "text", "https://x.org", "https://x.org",
                    text_content("public.utf8-plain-text", "https://x.org"), 5000);
    }
    auto db = open_history(folder);
    ASSERT_TRUE(db) << db.error().chain();

    auto row = [&](int id) {
        auto select =
            db->prepare("SELECT kind, preview_pending, web_host, preview, search, cost FROM clips WHERE id = ?");
        EXPECT_TRUE(select);
        select->bind(1, id);
        EXPECT_TRUE(*select->step());
        return std::make_tuple(select->text(0), select->int64(1), select->text(2), select->text(3), select->text(4),
                               select->int64(5));
    };
    using Row = std::tuple<std::string, std::int64_t, std::string, std::string, std::string, std::int64_t>;
    // A file link changes its kind and is marked as waiting for a preview. Its texts stay, so its
    // cost does too.
    EXPECT_EQ(row(1), (Row{"file", 1, "", "file:///tmp/a.txt", "file:///tmp/a.txt", 1000}));
    // The search already held the lower-cased link: only host and preview change the cost.
    std::string old_preview = "https://Example.com:8080/a%20b?q=1";
    // The host has 16 characters, the new preview “/a%20b” has 6 and the old preview had 34: 2000
    // + 16 + 6 - 34 = 1988. The query is gone from the preview but stays in the search text.
    EXPECT_EQ(row(2), (Row{"url", 0, "Example.com:8080", "/a%20b", "https://example.com:8080/a%20b?q=1",
                           2000 + 16 + 6 - static_cast<std::int64_t>(old_preview.size())}));
    // Here the lower-cased link is appended with a blank.
    EXPECT_EQ(row(3), (Row{"url", 0, "site.org", "/", "link http://site.org", 3000 + 8 + 1 - 15 + 1 + 15}));
    // The text begins with “files:” and not “file:”, so a check of the bare prefix “file” would
    // wrongly turn it into a file. With no host to be found, the row keeps its preview and cost.
    EXPECT_EQ(row(4), (Row{"url", 0, "", "files: not a link", "files: not a link", 4000}));
    // The kind decides, not the content: a text clip is left alone even when its text is a link.
    EXPECT_EQ(row(5), (Row{"text", 0, "", "https://x.org", "https://x.org", 5000}));
}

TEST(Database, UndecodablePayloadAbortsTheMigrationAtTheOldVersion) {
    TempDir dir;
    auto folder = dir / "Quillstack";
    make_old_history(folder, 3);
    {
        Connection db = raw(folder / kHistoryFileName);
        insert_clip(db, 1, "url", "x", "x", text_content("public.url", "https://a.org"));
        ASSERT_TRUE(db.exec("UPDATE content SET payload = x'0501'"));
    }
    EXPECT_FALSE(open_history(folder));
    // Opened raw, because open_history would try the migration again and fail.
    Connection db = raw(folder / kHistoryFileName);
    EXPECT_EQ(count(db, "PRAGMA user_version"), 3);
    // The version number alone could be right over a half-changed schema. The missing accent
    // column shows that the schema change itself did not stay either.
    EXPECT_EQ(count(db, "SELECT count(*) FROM pragma_table_info('spaces') WHERE name = 'accent'"), 0);
}

TEST(Database, CurrentFileOpensWithoutWritingAndRestoresMissingStateTables) {
    TempDir dir;
    auto folder = dir / "Quillstack";
    { ASSERT_TRUE(open_history(folder)); }
    {
        Connection db = raw(folder / kHistoryFileName);
        // The version stays at 4, so no migration runs at the next open. The tables have to come
        // back through a step that every open takes.
        ASSERT_TRUE(db.exec("DROP TABLE panel_layout; DROP TABLE pasty_import_offer;"));
    }
    {
        auto db = open_history(folder);
        ASSERT_TRUE(db);
        EXPECT_EQ(
            count(*db, "SELECT count(*) FROM pragma_table_list WHERE name IN ('panel_layout','pasty_import_offer')"),
            2);
        // Recreated, but the offer row is seeded only by the first migration.
        EXPECT_EQ(count(*db, "SELECT count(*) FROM pasty_import_offer"), 0);
    }
    // Taken after the repair, so the next open finds nothing to add and must leave the file
    // identical byte for byte.
    std::string before = read_file(folder / kHistoryFileName);
    { ASSERT_TRUE(open_history(folder)); }
    EXPECT_EQ(read_file(folder / kHistoryFileName), before);
}

TEST(Database, HistoryFolderIsTheFilesParent) {
    TempDir dir;
    auto db = open_history(dir / "Quillstack");
    ASSERT_TRUE(db);
    auto folder = history_folder(*db);
    ASSERT_TRUE(folder);
    // Both sides are made canonical, because the path the database reports may differ in spelling
    // from the one passed in, for instance where the temporary folder lies behind a symbolic link.
    EXPECT_EQ(std::filesystem::canonical(*folder), std::filesystem::canonical(dir / "Quillstack"));

    // A database in memory has no file and so no parent folder, which must give an error and not
    // an empty path.
    auto memory = Connection::open(":memory:", {});
    ASSERT_TRUE(memory);
    auto none = history_folder(*memory);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "The history folder is unavailable.");
}

TEST(Database, TwoConnectionsOpeningANewFileBothSucceed) {
    TempDir dir;
    auto folder = dir / "Quillstack";
    std::optional<Result<Connection>> other;
    // The optional is filled by the thread and read only after join, so it needs no lock.
    std::thread thread([&] { other.emplace(open_history(folder)); });
    auto mine = open_history(folder);
    thread.join();
    ASSERT_TRUE(mine) << mine.error().chain();
    ASSERT_TRUE(*other) << (*other).error().chain();
    // Three spaces and not six: whichever connection came second found the finished schema and did
    // not seed it again.
    EXPECT_EQ(count(*mine, "SELECT count(*) FROM spaces"), 3);
}

// A journal that cannot be opened is waited out only when descriptors ran short (or no reason
// was given): a refused permission would only be refused again, after the whole wait.
TEST(OutOfDescriptors, OnlyAShortageOfDescriptorsCounts) {
    struct Case {
        int code;
        std::optional<int> system;
        bool expected;
    };
    // A file that can't be opened counts without a system error or with EMFILE or ENFILE, but not
    // with EACCES or ENOENT. A read or write error needs the system error as proof, so
    // SQLITE_IOERR alone doesn't count. A busy database doesn't count even with EMFILE.
    const Case cases[] = {
        {SQLITE_CANTOPEN, std::nullopt, true}, {SQLITE_CANTOPEN, EMFILE, true},  {SQLITE_CANTOPEN, ENFILE, true},
        {SQLITE_CANTOPEN, EACCES, false},      {SQLITE_CANTOPEN, ENOENT, false}, {SQLITE_IOERR, EMFILE, true},
        {SQLITE_IOERR, EIO, false},            {SQLITE_IOERR, std::nullopt, false}, {SQLITE_BUSY, EMFILE, false},
    };
    for (const Case& c : cases) {
        Error error = Error::plain("unable to open database file", c.code);
        // The system error is attached as the cause of the SQLite error, so is_out_of_descriptors
        // has to look at the cause as well as the code.
        if (c.system) error = std::move(error).caused(Error::os(*c.system));
        EXPECT_EQ(is_out_of_descriptors(error), c.expected)
            << "code " << c.code << ", errno " << c.system.value_or(0);
    }
}

}  // namespace
}  // namespace quill::store
