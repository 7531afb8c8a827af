/*
 * Builds a small SQLite history in Core Data's layout on disk, for tests to read back. The
 * constructor makes the folder, opens Pasta.sqlite and creates the tables. Methods such as add_app
 * and add_item then insert a row and return its key, which links later rows to it: application and
 * space keys go into an item, an item key into its contents. They share the connection in db_,
 * which is gone after close(), so rows must be added before that. A failed statement is thrown as
 * std::runtime_error. folder_listing stands apart and turns a folder into text that can be
 * compared.
 */
#include "imports/pasty_fixture.h"

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quill::test {
namespace {

// Core Data's layout of Pasty's entities, with the columns Core Data adds to every table.
constexpr const char* kSchema = R"sql(
    CREATE TABLE ZAPPLICATION (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER,
                               ZBUNDLEIDENTIFIER VARCHAR, ZNAME VARCHAR);
    CREATE TABLE ZSPACE (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZORDER INTEGER,
                         ZID VARCHAR, ZNAME VARCHAR);
    CREATE TABLE ZPASTEBOARDITEMCONTENT (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER,
                                         ZIMAGE INTEGER, ZITEM INTEGER, ZTYPE VARCHAR, ZDATA BLOB);
    CREATE INDEX ZPASTEBOARDITEMCONTENT_ZITEM_INDEX ON ZPASTEBOARDITEMCONTENT (ZITEM);
    CREATE TABLE ZPASTEBOARDITEMIMAGE (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZIMAGE BLOB);
    CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER);
    CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR(255), Z_PLIST BLOB);
)sql";

// Unwraps a result or throws with `what` in front of the error's chain, so callers can use the
// value in the same expression.
template <class T>
T must(Result<T> result, const char* what) {
    if (!result) throw std::runtime_error(std::string(what) + ": " + result.error().chain());
    return std::move(*result);
}

// Result<> carries no value to move out, so statements run only for their effect need this
// overload.
void must(Result<> result, const char* what) {
    if (!result) throw std::runtime_error(std::string(what) + ": " + result.error().chain());
}

}  // namespace

PastyFolder::PastyFolder(std::filesystem::path folder, Options options) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
    // SQLite creates the database file but not its parent folder, so the folder has to be there
    // first.
    db_.emplace(must(store::Connection::open(database().string(), {}), "create Pasta.sqlite"));
    if (options.wal) {
        // Without autocheckpoints, commits stay in the log however large it grows. The mode is set
        // before the schema, so the tables go through the log as well.
        must(db_->exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0"), "journal mode");
        // Closing the last connection normally copies the log into the database and deletes it;
        // this setting leaves the log in place after close().
        sqlite3_db_config(db_->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    must(db_->exec(kSchema), "schema");
    // This table is made apart from kSchema because its last column depends on the options.
    std::string item =
        "CREATE TABLE ZPASTEBOARDITEM (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, "
        "ZAPPLICATION INTEGER, ZSPACE INTEGER, ZCREATEDAT TIMESTAMP, ZUPDATEDAT TIMESTAMP";
    item += options.title_column ? ", ZTITLE VARCHAR)" : ")";
    must(db_->exec(item), "item table");
}

// The statement doubles as the label of the error, so a failure shows which SQL was refused.
void PastyFolder::exec(const std::string& sql) { must(db_->exec(sql), sql.c_str()); }

// Leaves db_ empty: db(), exec() and the row methods must not be called afterwards. Closing twice
// does nothing more.
void PastyFolder::close() { db_.reset(); }

std::int64_t PastyFolder::add_app(std::string_view name, std::string_view bundle) {
    // Z_PK is left out, so SQLite assigns it. As an INTEGER PRIMARY KEY it is the rowid itself,
    // which is why last_insert_rowid() returns the row's key here and in the other inserts.
    auto insert = must(db_->prepare("INSERT INTO ZAPPLICATION (Z_ENT, Z_OPT, ZNAME, ZBUNDLEIDENTIFIER) "
                                    "VALUES (1, 1, ?1, ?2)"),
                       "prepare");
    insert.bind(1, name).bind(2, bundle);
    must(insert.run(), "add app");
    return db_->last_insert_rowid();
}

std::int64_t PastyFolder::add_space(std::optional<std::string> id, std::optional<std::string> name, int order) {
    auto insert = must(db_->prepare("INSERT INTO ZSPACE (Z_ENT, Z_OPT, ZORDER, ZID, ZNAME) VALUES (2, 1, ?1, ?2, ?3)"),
                       "prepare");
    insert.bind(1, order);
    // A missing id or name is stored as NULL, which differs from an empty string.
    id ? insert.bind(2, *id) : insert.bind_null(2);
    name ? insert.bind(3, *name) : insert.bind_null(3);
    must(insert.run(), "add space");
    return db_->last_insert_rowid();
}

std::int64_t PastyFolder::add_item(const Item& item) {
    // The table itself is asked for the column, so the insert also fits a table that a test has
    // altered through exec(). Naming a column that is not there would make the prepare fail.
    bool title = must(db_->query_int("SELECT count(*) FROM pragma_table_info('ZPASTEBOARDITEM') WHERE name = 'ZTITLE'"),
                      "columns") != 0;
    std::string sql = "INSERT INTO ZPASTEBOARDITEM (Z_ENT, Z_OPT, ZCREATEDAT, ZUPDATEDAT, ZAPPLICATION, ZSPACE";
    // With the title there are five parameters, without it four, so index 5 may be bound only in
    // the first case.
    sql += title ? ", ZTITLE) VALUES (3, 1, ?1, ?2, ?3, ?4, ?5)" : ") VALUES (3, 1, ?1, ?2, ?3, ?4)";
    // Core Data writes its time stamps as real numbers.
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db_->handle(), sql.c_str(), -1, &insert, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db_->handle()));
    item.created ? sqlite3_bind_double(insert, 1, *item.created) : sqlite3_bind_null(insert, 1);
    item.updated ? sqlite3_bind_double(insert, 2, *item.updated) : sqlite3_bind_null(insert, 2);
    item.app ? sqlite3_bind_int64(insert, 3, *item.app) : sqlite3_bind_null(insert, 3);
    item.space ? sqlite3_bind_int64(insert, 4, *item.space) : sqlite3_bind_null(insert, 4);
    // SQLITE_TRANSIENT makes SQLite take its own copy of the text before the call returns.
    if (title)
        item.title
            ? sqlite3_bind_text(insert, 5, item.title->data(), static_cast<int>(item.title->size()), SQLITE_TRANSIENT)
            : sqlite3_bind_null(insert, 5);
    // The code is kept so that the statement is finalized on success and failure alike, before
    // anything is thrown.
    int rc = sqlite3_step(insert);
    sqlite3_finalize(insert);
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_->handle()));
    return db_->last_insert_rowid();
}

std::int64_t PastyFolder::add_content(std::int64_t item, std::string_view type, std::optional<Bytes> value,
                                      std::optional<std::int64_t> image) {
    // The schema declares no foreign keys, so an item or image key that matches no row is stored
    // as given; a test can build dangling references this way.
    auto insert = must(db_->prepare("INSERT INTO ZPASTEBOARDITEMCONTENT (Z_ENT, Z_OPT, ZITEM, ZTYPE, ZDATA, ZIMAGE) "
                                    "VALUES (4, 1, ?1, ?2, ?3, ?4)"),
                       "prepare");
    insert.bind(1, item).bind(2, type).bind(4, image);
    value ? insert.bind_blob(3, *value) : insert.bind_null(3);
    must(insert.run(), "add content");
    return db_->last_insert_rowid();
}

std::int64_t PastyFolder::add_image(std::optional<Bytes> value) {
    // The returned key is what add_content takes as `image`.
    auto insert =
        must(db_->prepare("INSERT INTO ZPASTEBOARDITEMIMAGE (Z_ENT, Z_OPT, ZIMAGE) VALUES (5, 1, ?1)"), "prepare");
    value ? insert.bind_blob(1, *value) : insert.bind_null(1);
    must(insert.run(), "add image");
    return db_->last_insert_rowid();
}

// The bytes 65, 66 become 1, 65, 66; empty data gives the marker alone.
Bytes PastyFolder::inline_value(const Bytes& data) {
    Bytes value{1};
    value.insert(value.end(), data.begin(), data.end());
    return value;
}

// The text is not checked to be a UUID. One of 36 characters gives 1 + 36 + 1 = 38 bytes.
Bytes PastyFolder::external_value(std::string_view uuid) {
    Bytes value{2};
    value.insert(value.end(), uuid.begin(), uuid.end());
    value.push_back(0);
    return value;
}

std::filesystem::path PastyFolder::external_folder() const { return folder_ / ".Pasta_SUPPORT" / "_EXTERNAL_DATA"; }

Bytes PastyFolder::add_external(std::string_view uuid, const Bytes& data) {
    // Made on demand, so a history without external data has no support folder at all.
    std::filesystem::create_directories(external_folder());
    // The stream is a temporary, closed at the end of this statement, so the file is closed before
    // its reference is returned. No row is added: the caller passes the value on to add_content or
    // add_image.
    std::ofstream(external_folder() / std::string(uuid), std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return external_value(uuid);
}

std::int64_t PastyFolder::add_text_item(std::string_view text, const Item& item) {
    // The item goes in first because the content row needs its key.
    std::int64_t key = add_item(item);
    add_content(key, "public.utf8-plain-text", inline_text(text));
    return key;
}

std::string folder_listing(const std::filesystem::path& folder) {
    std::ostringstream out;
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) paths.push_back(entry.path());
    // Directory iteration has no fixed order; sorting makes two listings of the same tree
    // comparable.
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        out << std::filesystem::relative(path, folder).string();
        // symlink_status does not follow links, so a link is listed with its target and not as the
        // file it points to.
        auto status = std::filesystem::symlink_status(path);
        if (std::filesystem::is_regular_file(status)) {
            std::ifstream in(path, std::ios::binary);
            out << " " << std::filesystem::file_size(path) << " " << in.rdbuf();
        } else if (std::filesystem::is_symlink(status)) {
            out << " -> " << std::filesystem::read_symlink(path).string();
        }
        out << "\n";
    }
    return out.str();
}

}  // namespace quill::test
