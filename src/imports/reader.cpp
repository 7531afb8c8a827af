/*
 * Reads a Pasty history from a private copy of its database. Reader::open finds the file through a
 * folder descriptor, copies it with its companions into a temporary stage, rolls back an
 * unfinished write, opens the copy read-only and checks its tables. Items then lists the history,
 * and the keys it yields lead to contents(), blob_length() and open_blob(). Values kept outside
 * the database are read from the original folder, not from the copy. Statements and blobs use the
 * Reader's connection, so they must be gone before it is.
 */
#include "imports/reader.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/ascii.h"
#include "core/unicode.h"
#include "imports/private_copy.h"
#include "imports/texts.h"

namespace quill::imports {
namespace {

// The write-ahead log can hold committed changes that the main file does not have yet, so it is
// copied along.
constexpr const char* kWalName = "Pasta.sqlite-wal";
// Left by a writer that was killed, or that is still writing: the copy rolls it back.
constexpr const char* kJournalName = "Pasta.sqlite-journal";
constexpr const char* kSupportFolder = ".Pasta_SUPPORT";
constexpr const char* kExternalFolder = "_EXTERNAL_DATA";
constexpr TextPair kNotRestricted{"the database connection could not be restricted",
                                  "не вдалося обмежити з’єднання з базою даних"};
constexpr TextPair kPastTheEnd{"read past the end of a blob", "читання за межами двійкових даних"};

// Lists only the columns that a history must have; ZTITLE may be absent and is reported through
// has_title instead.
struct TableNeeds {
    const char* table;
    std::initializer_list<const char*> columns;
};

// Z_PK is checked apart: it must be the table's integer key.
const TableNeeds kTables[] = {
    {"ZPASTEBOARDITEM", {"ZCREATEDAT", "ZUPDATEDAT", "ZAPPLICATION", "ZSPACE"}},
    {"ZPASTEBOARDITEMCONTENT", {"ZITEM", "ZTYPE", "ZDATA", "ZIMAGE"}},
    {"ZPASTEBOARDITEMIMAGE", {"ZIMAGE"}},
    {"ZSPACE", {"ZID", "ZNAME", "ZORDER"}},
    {"ZAPPLICATION", {"ZNAME", "ZBUNDLEIDENTIFIER"}},
};

bool is_hex(std::uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Text that SQLite gave as text but that need not be UTF-8 in a file someone else wrote.
std::string valid_text(std::string_view text) { return unicode::valid_utf8(text) ? std::string(text) : std::string(); }

Error history_error(Error cause) {
    // Read before cause is moved away. The mask below cuts SQLite's extended code down to the
    // primary one.
    int code = cause.code();
    // Not a database at all: as unknown as a database without Pasty's tables.
    if ((code & 0xFF) == SQLITE_NOTADB) return Error(texts::kUnrecognizedFormat, std::move(cause), code);
    return Error(texts::kCannotOpenHistory, std::move(cause), code);
}

Result<> harden(sqlite3* db) {
    // Nothing the file holds may run or write: no extensions, no triggers or views, no
    // schema functions treated as safe, no writes to the schema or the file.
    struct Setting {
        int option;
        int value;
    };
    constexpr Setting kSettings[] = {
        {SQLITE_DBCONFIG_DEFENSIVE, 1},      {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
        {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0}, {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
        {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
    };
    for (const Setting& setting : kSettings) {
        // SQLite writes the resulting state here. Comparing it catches a call that succeeds but
        // leaves the old value, and -1 matches neither 0 nor 1 if nothing is written.
        int now = -1;
        int rc = sqlite3_db_config(db, setting.option, setting.value, &now);
        if (rc != SQLITE_OK || now != setting.value) return fail(Error(Text(kNotRestricted), rc));
    }
    return {};
}

// Whether the five tables are plain tables of the main schema with the columns read, each
// keyed by an integer Z_PK (so that a key is the row's identity for blob reading too).
Result<bool> schema_matches(store::Connection& db, bool& has_title) {
    // wr marks a WITHOUT ROWID table, which has no rowid for blob reading to use. Views and
    // virtual tables fail on the type.
    auto table =
        db.prepare("SELECT type, wr FROM pragma_table_list WHERE schema = 'main' AND name = ?1 COLLATE NOCASE");
    if (!table) return fail(table.error());
    auto columns = db.prepare("SELECT name, type, pk, hidden FROM pragma_table_xinfo(?1, 'main')");
    if (!columns) return fail(columns.error());

    for (const TableNeeds& needs : kTables) {
        table->reset();
        table->bind(1, needs.table);
        auto row = table->step();
        if (!row) return fail(row.error());
        if (!*row || table->text_view(0) != "table" || table->int64(1) != 0) return false;

        columns->reset();
        columns->bind(1, needs.table);
        std::vector<std::string> present;
        int keys = 0;
        bool integer_key = false;
        for (;;) {
            auto column = columns->step();
            if (!column) return fail(column.error());
            if (!*column) break;
            // pk is the column's place in the primary key, counted from 1, and 0 outside it. A key
            // over two columns makes keys 2 and is refused, even if one of them is Z_PK.
            if (columns->int64(2) > 0) {
                ++keys;
                integer_key = ascii::equal_nocase(columns->text_view(0), "Z_PK") &&
                              ascii::equal_nocase(columns->text_view(1), "INTEGER");
            }
            // Generated columns compute what the file says; only stored ones are read.
            if (columns->int64(3) == 0) present.push_back(columns->text(0));
        }
        if (keys != 1 || !integer_key) return false;
        for (const char* needed : needs.columns) {
            bool found = false;
            for (const auto& name : present) found = found || ascii::equal_nocase(name, needed);
            if (!found) return false;
        }
        if (std::string_view(needs.table) == "ZPASTEBOARDITEM")
            for (const auto& name : present) has_title = has_title || ascii::equal_nocase(name, "ZTITLE");
    }
    return true;
}

// Gives the spaces that items can be assigned to, in ZORDER. The general space and names that are
// not text, not UTF-8 or blank are left out without an error, and items in them are later listed
// with no space. IS, unlike =, yields 0 and not NULL when ZID is NULL.
Result<std::vector<PastySpace>> real_spaces(store::Connection& db) {
    auto statement = db.prepare(
        "SELECT Z_PK, ZID IS 'general', CASE WHEN typeof(ZNAME) = 'text' THEN ZNAME END "
        "FROM main.ZSPACE ORDER BY ZORDER, Z_PK");
    if (!statement) return fail(statement.error());
    std::vector<PastySpace> spaces;
    for (;;) {
        auto row = statement->step();
        if (!row) return fail(row.error());
        if (!*row) break;
        if (statement->int64(1) != 0 || statement->is_null(2)) continue;
        std::string_view name = statement->text_view(2);
        if (!unicode::valid_utf8(name)) continue;
        name = unicode::trim(name);
        if (name.empty()) continue;
        spaces.push_back({statement->int64(0), std::string(name)});
    }
    return spaces;
}

// The space keys are bound as one JSON array, so the SQL stays the same for any number of spaces.
// "space IS NULL" is 0 for items in a listed space, which puts them first, then newer stamps, then
// higher keys. With the keys [2], an item in space 2 stamped 100 comes before one in space 9
// stamped 200, whose space reads as NULL. LEFT JOIN keeps items that have no application.
std::string item_query(bool has_title) {
    std::string title =
        has_title ? "CASE WHEN typeof(i.ZTITLE) = 'text' THEN substr(i.ZTITLE, 1, 128) ELSE '' END" : "''";
    return "SELECT i.Z_PK, CASE WHEN i.ZCREATEDAT IS NOT NULL THEN i.ZCREATEDAT ELSE i.ZUPDATEDAT END AS stamp, " +
           title +
           ", CASE WHEN typeof(a.ZNAME) = 'text' THEN substr(a.ZNAME, 1, 256) ELSE '' END"
           ", CASE WHEN typeof(a.ZBUNDLEIDENTIFIER) = 'text' THEN substr(a.ZBUNDLEIDENTIFIER, 1, 512) ELSE '' END"
           ", CASE WHEN i.ZSPACE IN (SELECT value FROM json_each(?1)) THEN i.ZSPACE END AS space "
           "FROM main.ZPASTEBOARDITEM AS i LEFT JOIN main.ZAPPLICATION AS a ON a.Z_PK = i.ZAPPLICATION "
           "ORDER BY space IS NULL, stamp DESC, i.Z_PK DESC";
}

// Damage confined to one value is that item's problem, not the whole history's.
Error value_error(Error error) {
    // Extended codes are cut to the primary one: 267 & 0xFF = 11, which is SQLITE_CORRUPT. These
    // failures keep their text but get the code kDamagedValue, so a caller can tell them from,
    // say, an I/O error, which passes unchanged.
    switch (error.code() & 0xFF) {
        case SQLITE_CORRUPT:
        case SQLITE_TOOBIG:
        case SQLITE_NOTADB:
        case SQLITE_FORMAT:
        case SQLITE_RANGE:
        case SQLITE_MISMATCH: {
            Text text = error.text();
            return Error(std::move(text), std::move(error), kDamagedValue);
        }
        default: return error;
    }
}

// A hot journal beside the copy is rolled back by a connection that may write (the copy is
// ours), so that what is read is the last committed state, never a torn one.
Result<> roll_back(const std::filesystem::path& staged) {
    auto db = store::Connection::open(staged.string(), {.read_only = false, .create = false, .no_follow = true});
    if (!db) return fail(Error(texts::kTornHistory, db.error()));
    if (auto hardened = harden(db->handle()); !hardened) return fail(Error(texts::kTornHistory, hardened.error()));
    // Opening alone leaves the journal untouched; SQLite rolls it back at the first read, which
    // this count forces.
    auto count = db->query_int("SELECT count(*) FROM sqlite_schema");
    if (!count) return fail(Error(texts::kTornHistory, count.error()));
    // A journal that is gone or empty after that read is accepted; one that still holds bytes
    // makes the history count as torn.
    std::error_code ignored;
    if (std::filesystem::exists(staged.string() + "-journal", ignored) &&
        std::filesystem::file_size(staged.string() + "-journal", ignored) > 0)
        return fail(texts::kTornHistory);
    return {};
}

}  // namespace

// The accepted form is the byte 2, then 36 characters in groups of 8-4-4-4-12 hex digits, with
// dashes at 8, 13, 18 and 23, then a zero byte. The size is compared first, so a shorter value is
// refused before its bytes are read. What passes can serve as a file name, since it can hold
// neither a slash nor a dot.
bool is_external_reference(std::span<const std::uint8_t> reference) {
    if (reference.size() != kExternalReferenceBytes || reference[0] != 2 || reference[37] != 0) return false;
    for (std::size_t i = 0; i < 36; ++i) {
        std::uint8_t c = reference[1 + i];
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !is_hex(c)) return false;
    }
    return true;
}

Blob::Blob(sqlite3_blob* handle, store::Connection* owner, std::uint64_t size)
    : handle_(handle), owner_(owner), size_(size) {}

// The source is left with a null handle, whose close does nothing, so each handle is closed once.
Blob::Blob(Blob&& other) noexcept : handle_(other.handle_), owner_(other.owner_), size_(other.size_) {
    other.handle_ = nullptr;
}

Blob& Blob::operator=(Blob&& other) noexcept {
    // Without this test a self-move would close the handle it is about to keep.
    if (this != &other) {
        sqlite3_blob_close(handle_);
        handle_ = other.handle_;
        owner_ = other.owner_;
        size_ = other.size_;
        other.handle_ = nullptr;
    }
    return *this;
}

Blob::~Blob() { sqlite3_blob_close(handle_); }

Result<> Blob::read(std::uint64_t offset, std::span<std::uint8_t> out) {
    // The offset is tested first so that the subtraction cannot wrap. With size 10 and offset 8,
    // four bytes fail (4 > 2) and two pass. The size came from an int, so the casts below lose
    // nothing once this holds.
    if (offset > size_ || out.size() > size_ - offset) return fail(kPastTheEnd);
    if (out.empty()) return {};
    int rc = sqlite3_blob_read(handle_, out.data(), static_cast<int>(out.size()), static_cast<int>(offset));
    if (rc != SQLITE_OK) return fail(value_error(owner_->error_from(rc)));
    return {};
}

// Sits behind a pointer, so moving a Reader leaves the address of the connection, which each open
// Blob keeps, unchanged.
struct Reader::State {
    std::filesystem::path folder;
    UniqueFd folder_fd;
    Stage stage;
    // After the stage: the connection closes before its files go.
    store::Connection db;
    std::filesystem::path scratch;
    std::uint64_t items = 0;
    std::vector<PastySpace> spaces;
    bool has_title = false;
    std::uint64_t max_length = 0;
    std::string items_sql;
    std::string space_keys;
    // Looked up on the first external reference.
    bool looked_for_external = false;
    std::optional<UniqueFd> external;
};

Reader::Reader(std::unique_ptr<State> state) : state_(std::move(state)) {}
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;
Reader::~Reader() = default;

// Failures to reach the folder or the file carry an errno as their outer code, by which the import
// workflow chooses its message.
Result<Reader> Reader::open(const std::filesystem::path& folder, const std::filesystem::path& scratch,
                            const std::atomic<bool>* stop) {
    std::error_code error;
    // Links in the chosen path are resolved once here, because the next open refuses them.
    std::filesystem::path canonical = std::filesystem::canonical(folder, error);
    if (error) return fail(Error(texts::kFolderUnavailable, Error::os(error.value(), folder.string()), error.value()));

    auto folder_fd = open_folder_without_links(canonical);
    if (!folder_fd) return fail(Error(texts::kCannotOpenFile, folder_fd.error(), folder_fd.error().code()));
    auto database = open_regular_file(folder_fd->get(), kDatabaseName);
    if (!database) return fail(Error(texts::kCannotOpenFile, database.error(), database.error().code()));
    if (auto* refusal = std::get_if<Refusal>(&*database)) {
        if (*refusal == Refusal::NotRegular) return fail(texts::kNotRegularFile);
        // ENOENT lets the workflow say that no history was found; the remaining refusal is
        // reported as ELOOP.
        int errnum = *refusal == Refusal::Missing ? ENOENT : ELOOP;
        return fail(Error(texts::kCannotOpenFile, Error::os(errnum, kDatabaseName), errnum));
    }
    auto stage = Stage::make(scratch);
    if (!stage) return fail(Error(texts::kCannotOpenHistory, stage.error(), stage.error().code()));
    auto staged = stage->path() / kDatabaseName;
    if (auto copied = copy_file(std::get<OpenedFile>(*database).fd.get(), staged, stop); !copied)
        return fail(Error(texts::kCannotOpenHistory, copied.error(), copied.error().code()));
    // SQLite finds the log and the journal by name beside the database, so they must be in the
    // stage before the copy is opened.
    for (const char* companion : {kWalName, kJournalName})
        if (auto copied = copy_into(folder_fd->get(), companion, *stage, stop); !copied)
            return fail(Error(texts::kCannotOpenHistory, copied.error(), copied.error().code()));
    std::error_code ignored;
    // Comes before the read-only connection, which could not roll the journal back itself.
    if (std::filesystem::exists(stage->path() / kJournalName, ignored))
        if (auto rolled = roll_back(staged); !rolled) return fail(rolled.error());

    auto db = store::Connection::open(staged.string(), {.read_only = true, .create = false, .no_follow = true});
    if (!db) return fail(history_error(db.error()));
    if (auto hardened = harden(db->handle()); !hardened) return fail(history_error(hardened.error()));
    // No COMMIT follows, so one read transaction lasts as long as the connection, and the count,
    // the items and the blobs agree.
    if (auto begun = db->exec("PRAGMA trusted_schema=OFF; PRAGMA query_only=ON; BEGIN"); !begun)
        return fail(history_error(begun.error()));

    auto state = std::make_unique<State>(State{.folder = canonical,
                                               .folder_fd = std::move(*folder_fd),
                                               .stage = std::move(*stage),
                                               .db = std::move(*db),
                                               .scratch = {}});
    // Set only now, as the initializer above moves the stage into the state.
    state->scratch = state->stage.path();
    // Comes before the queries below, which rely on these tables and columns.
    auto matches = schema_matches(state->db, state->has_title);
    if (!matches) return fail(history_error(matches.error()));
    if (!*matches) return fail(texts::kUnrecognizedFormat);

    auto count = state->db.query_int("SELECT count(*) FROM main.ZPASTEBOARDITEM");
    if (!count) return fail(history_error(count.error()));
    state->items = static_cast<std::uint64_t>(*count);
    auto spaces = real_spaces(state->db);
    if (!spaces) return fail(history_error(spaces.error()));
    state->spaces = std::move(*spaces);
    // Spaces 2 and 5 give "[2,5]"; no spaces give "[]", and then each item is listed without one.
    state->space_keys = "[";
    for (const PastySpace& space : state->spaces) {
        if (state->space_keys.size() > 1) state->space_keys += ',';
        state->space_keys += std::to_string(space.key);
    }
    state->space_keys += ']';
    state->max_length = static_cast<std::uint64_t>(state->db.max_value_length());
    state->items_sql = item_query(state->has_title);
    return Reader(std::move(state));
}

const std::filesystem::path& Reader::folder() const { return state_->folder; }
const std::filesystem::path& Reader::scratch_folder() const { return state_->scratch; }
std::uint64_t Reader::item_count() const { return state_->items; }
bool Reader::has_title_column() const { return state_->has_title; }
std::uint64_t Reader::max_value_length() const { return state_->max_length; }
const std::vector<PastySpace>& Reader::spaces() const { return state_->spaces; }

Result<Reader::Items> Reader::items() {
    auto statement = state_->db.cached(state_->items_sql);
    if (!statement) return fail(statement.error());
    (*statement)->bind(1, state_->space_keys);
    return Items(std::move(*statement));
}

Result<std::optional<PastyItem>> Reader::Items::next() {
    auto row = statement_->step();
    // Unlike in contents(), the error is not turned into a damaged value: it ends the listing, not
    // one item.
    if (!row) return fail(row.error());
    if (!*row) return std::nullopt;
    const store::Statement& s = *statement_;
    PastyItem item;
    item.key = s.int64(0);
    // SQLite would convert text to a number, often 0, so a stamp that is not stored as a number is
    // left empty.
    if (s.type(1) == SQLITE_INTEGER || s.type(1) == SQLITE_FLOAT) item.stamp = s.real(1);
    item.title = valid_text(s.text_view(2));
    item.application = valid_text(s.text_view(3));
    item.bundle = valid_text(s.text_view(4));
    item.space = s.optional_int64(5);
    return item;
}

Result<std::vector<PastyContent>> Reader::contents(std::int64_t item) {
    // The subquery yields the image's key only if its row exists: a ZIMAGE of 7 with no row 7
    // reads as NULL. At most 129 rows come back, however many the item has.
    auto statement = state_->db.cached(
        "SELECT c.Z_PK, CASE WHEN typeof(c.ZTYPE) = 'text' THEN substr(c.ZTYPE, 1, 256) ELSE '' END, "
        "(SELECT m.Z_PK FROM main.ZPASTEBOARDITEMIMAGE AS m WHERE m.Z_PK = c.ZIMAGE) "
        "FROM main.ZPASTEBOARDITEMCONTENT AS c WHERE c.ZITEM = ?1 ORDER BY c.Z_PK LIMIT 129");
    if (!statement) return fail(statement.error());
    (*statement)->bind(1, item);
    std::vector<PastyContent> contents;
    for (;;) {
        auto row = (*statement)->step();
        if (!row) return fail(value_error(row.error()));
        if (!*row) break;
        contents.push_back(
            {(*statement)->int64(0), valid_text((*statement)->text_view(1)), (*statement)->optional_int64(2)});
    }
    return contents;
}

// Nothing means that the row is missing or its value is not a blob; an empty blob gives 0.
Result<std::optional<std::uint64_t>> Reader::blob_length(BlobAddress address) {
    auto statement = state_->db.cached(
        address.column == BlobColumn::ContentData
            ? "SELECT typeof(ZDATA) = 'blob', CASE WHEN typeof(ZDATA) = 'blob' THEN length(ZDATA) END "
                "FROM main.ZPASTEBOARDITEMCONTENT WHERE Z_PK = ?1"
            : "SELECT typeof(ZIMAGE) = 'blob', CASE WHEN typeof(ZIMAGE) = 'blob' THEN length(ZIMAGE) END "
                "FROM main.ZPASTEBOARDITEMIMAGE WHERE Z_PK = ?1");
    if (!statement) return fail(statement.error());
    (*statement)->bind(1, address.key);
    auto row = (*statement)->step();
    if (!row) return fail(value_error(row.error()));
    if (!*row || (*statement)->int64(0) == 0) return std::nullopt;
    return static_cast<std::uint64_t>((*statement)->int64(1));
}

// The key serves as the rowid, which holds because schema_matches demanded an integer Z_PK. The 0
// before the handle opens the blob for reading only.
Result<Blob> Reader::open_blob(BlobAddress address) {
    bool content = address.column == BlobColumn::ContentData;
    sqlite3_blob* handle = nullptr;
    int rc = sqlite3_blob_open(state_->db.handle(), "main", content ? "ZPASTEBOARDITEMCONTENT" : "ZPASTEBOARDITEMIMAGE",
                               content ? "ZDATA" : "ZIMAGE", address.key, 0, &handle);
    if (rc != SQLITE_OK) {
        sqlite3_blob_close(handle);
        return fail(value_error(state_->db.error_from(rc)));
    }
    return Blob(handle, &state_->db, static_cast<std::uint64_t>(sqlite3_blob_bytes(handle)));
}

Result<std::optional<ExternalFile>> Reader::external_file(std::span<const std::uint8_t> reference) {
    if (!is_external_reference(reference)) return std::nullopt;
    // The folder is looked up once per Reader; if it is absent, later references give nothing
    // without another search.
    if (!state_->looked_for_external) {
        state_->looked_for_external = true;
        auto support = open_subfolder(state_->folder_fd.get(), kSupportFolder);
        if (!support) return fail(support.error());
        if (auto* folder = std::get_if<UniqueFd>(&*support)) {
            auto external = open_subfolder(folder->get(), kExternalFolder);
            if (!external) return fail(external.error());
            if (auto* found = std::get_if<UniqueFd>(&*external)) state_->external = std::move(*found);
        }
    }
    if (!state_->external) return std::nullopt;

    // Takes bytes 1 to 36, between the leading marker and the closing zero; their pattern was
    // checked above.
    std::string name(reinterpret_cast<const char*>(reference.data()) + 1, 36);
    auto opened = open_regular_file(state_->external->get(), name);
    if (!opened) return fail(opened.error());
    auto* file = std::get_if<OpenedFile>(&*opened);
    // A file that is missing or refused gives nothing instead of an error.
    if (file == nullptr) return std::nullopt;
    return ExternalFile{std::move(*file), state_->folder / kSupportFolder / kExternalFolder / name};
}

}  // namespace quill::imports
