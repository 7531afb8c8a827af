/*
 * Wraps SQLite connections, prepared statements and transactions so that failures come back as
 * Result values. A Connection prepares statements, and each keeps a pointer to it for turning
 * result codes into errors. Binding never fails on the spot: the first bad code is stored and
 * step() reports it. Transactions run their BEGIN and COMMIT through the connection's statement
 * cache and roll back on destruction unless they were finished. A busy handler, once set, makes
 * SQLite wait for locks within a time limit.
 */
#include "store/sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <thread>

namespace quill::store {

Statement::Statement(Statement&& other) noexcept
    : handle_(other.handle_), owner_(other.owner_), bind_error_(other.bind_error_) {
    // Only one object may finalize the handle; finalizing the null left here does nothing.
    other.handle_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(handle_);
        handle_ = other.handle_;
        owner_ = other.owner_;
        bind_error_ = other.bind_error_;
        other.handle_ = nullptr;
    }
    return *this;
}

Statement::~Statement() { sqlite3_finalize(handle_); }

// The first failure is kept so that binds can be chained and checked once, in step(); a later
// success does not clear it.
Statement& Statement::bind(int index, std::int64_t value) {
    int rc = sqlite3_bind_int64(handle_, index, value);
    if (rc != SQLITE_OK && bind_error_ == 0) bind_error_ = rc;
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    // SQLite binds a null pointer as NULL; an empty view with no storage is still ''.
    const char* data = text.data() != nullptr ? text.data() : "";
    // SQLITE_TRANSIENT has SQLite copy the bytes before returning, so the caller's text may go
    // away at once.
    int rc = sqlite3_bind_text64(handle_, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK && bind_error_ == 0) bind_error_ = rc;
    return *this;
}

// Binds without copying: the bytes must stay alive and unchanged until the parameter is bound
// again, reset() clears it or the statement is finalized.
Statement& Statement::bind_unowned(int index, std::string_view text) {
    const char* data = text.data() != nullptr ? text.data() : "";
    int rc = sqlite3_bind_text64(handle_, index, data, text.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (rc != SQLITE_OK && bind_error_ == 0) bind_error_ = rc;
    return *this;
}

// The string must outlive the binding, as in bind_unowned(). Text after an embedded NUL is not
// bound: "ab", NUL, "cd" binds as "ab".
Statement& Statement::bind_unowned_to_nul(int index, const std::string& text) {
    // A negative length has SQLite measure the text to its NUL and mark it as ended by one.
    int rc = sqlite3_bind_text(handle_, index, text.c_str(), -1, SQLITE_STATIC);
    if (rc != SQLITE_OK && bind_error_ == 0) bind_error_ = rc;
    return *this;
}

Statement& Statement::bind_blob(int index, std::span<const std::uint8_t> data) {
    // An empty blob must still be a blob, not NULL.
    static const std::uint8_t empty = 0;
    const void* bytes = data.empty() ? &empty : data.data();
    int rc = sqlite3_bind_blob64(handle_, index, bytes, data.size(), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK && bind_error_ == 0) bind_error_ = rc;
    return *this;
}

Statement& Statement::bind_null(int index) {
    int rc = sqlite3_bind_null(handle_, index);
    if (rc != SQLITE_OK && bind_error_ == 0) bind_error_ = rc;
    return *this;
}

// True means a row is ready to read, false that the statement has finished. A stored bind error is
// returned without running the statement, which would otherwise see NULL or an older value in that
// parameter.
Result<bool> Statement::step() {
    if (bind_error_ != 0) return fail(owner_->error_from(bind_error_));
    int rc = sqlite3_step(handle_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return fail(owner_->error_from(rc));
}

// Steps to the end and drops any rows, so the statement has completed when this succeeds.
Result<> Statement::run() {
    for (;;) {
        auto row = step();
        if (!row) return fail(row.error());
        if (!*row) return {};
    }
}

bool Statement::is_null(int column) const { return sqlite3_column_type(handle_, column) == SQLITE_NULL; }

int Statement::type(int column) const { return sqlite3_column_type(handle_, column); }

std::int64_t Statement::int64(int column) const { return sqlite3_column_int64(handle_, column); }

double Statement::real(int column) const { return sqlite3_column_double(handle_, column); }

// The view points into SQLite's memory and lasts until the next step, reset or finalize, or a
// conversion of the same column. The length is asked for after the text, since fetching the text
// may convert the value and change its size. NULL gives an empty view, so use is_null() to tell it
// from ''.
std::string_view Statement::text_view(int column) const {
    auto* data = reinterpret_cast<const char*>(sqlite3_column_text(handle_, column));
    if (data == nullptr) return {};
    return {data, static_cast<std::size_t>(sqlite3_column_bytes(handle_, column))};
}

std::string Statement::text(int column) const { return std::string(text_view(column)); }

// SQLite returns a null pointer for a zero-length blob as well as for NULL, so both come back
// empty.
Bytes Statement::blob(int column) const {
    auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(handle_, column));
    if (data == nullptr) return {};
    return Bytes(data, data + sqlite3_column_bytes(handle_, column));
}

std::string_view Statement::blob_view(int column) const {
    auto* data = static_cast<const char*>(sqlite3_column_blob(handle_, column));
    if (data == nullptr) return {};
    return {data, static_cast<std::size_t>(sqlite3_column_bytes(handle_, column))};
}

std::optional<std::int64_t> Statement::optional_int64(int column) const {
    if (is_null(column)) return std::nullopt;
    return int64(column);
}

// sqlite3_reset() alone keeps the bindings. Clearing them also drops pointers from the unowned
// binds, whose memory may go away after this. The result of the reset is ignored because it only
// repeats the failure of the last step.
void Statement::reset() {
    sqlite3_reset(handle_);
    sqlite3_clear_bindings(handle_);
    bind_error_ = 0;
}

// The busy handler's state. It lives on the heap because SQLite keeps its raw address, which must
// stay the same when the Connection moves.
struct Connection::Waiting {
    BusyWait wait;
    std::chrono::steady_clock::time_point started;
    bool noticed = false;
};

bool is_busy(const Error& error) {
    // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
    // 0xFF is 5, SQLITE_BUSY.
    int primary = error.code() & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool is_out_of_descriptors(const Error& error) {
    int primary = error.code() & 0xFF;
    if (primary != SQLITE_CANTOPEN && primary != SQLITE_IOERR) return false;
    // A file that would not open for another reason (no permission, a folder gone) does not
    // open later either: only a known shortage, or an open that gave no reason, is waited out.
    const Error* cause = error.cause();
    if (cause == nullptr) return primary == SQLITE_CANTOPEN;
    // EMFILE is the process's own limit on open files, ENFILE the whole system's.
    return cause->code() == EMFILE || cause->code() == ENFILE;
}

// SQLite calls this each time a lock is taken: 0 gives up and lets the call fail as busy, 1 tries
// again. `attempts` starts at 0 for each new wait, which restarts the clock and allows one more
// notice.
int Connection::on_busy(void* context, int attempts) {
    // Steps of 0.1, 0.2, 0.5, 1 and then 2 ms: a commit holds its lock for a few milliseconds,
    // and a longer sleep would make a quick reader late.
    using namespace std::chrono_literals;
    static constexpr std::array<std::chrono::microseconds, 5> kPauses{100us, 200us, 500us, 1000us, 2000us};
    auto& waiting = *static_cast<Waiting*>(context);
    auto now = std::chrono::steady_clock::now();
    if (attempts == 0) {
        waiting.started = now;
        waiting.noticed = false;
    }
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - waiting.started);
    if (waited >= waiting.wait.total) return 0;
    if (!waiting.noticed && waited >= waiting.wait.notice_after && waiting.wait.on_notice) {
        waiting.noticed = true;
        waiting.wait.on_notice();
    }
    // Attempt 2 sleeps 500 µs; from attempt 4 on the index stays at the last entry, 2 ms.
    auto pause = kPauses[std::min<std::size_t>(static_cast<std::size_t>(attempts), kPauses.size() - 1)];
    // The last sleep is cut to the time left, so the wait does not run a full step past its total.
    std::this_thread::sleep_for(std::min<std::chrono::microseconds>(pause, waiting.wait.total - waited));
    return 1;
}

void Connection::set_busy_wait(BusyWait wait) {
    waiting_ = std::make_unique<Waiting>(Waiting{std::move(wait), {}, false});
    sqlite3_busy_handler(db_, &Connection::on_busy, waiting_.get());
}

Connection::Connection(sqlite3* db) : db_(db) {}

Connection::Connection(Connection&& other) noexcept
    : db_(other.db_),
      cache_(std::move(other.cache_)),
      waiting_(std::move(other.waiting_)),
      before_commit_(other.before_commit_) {
    other.db_ = nullptr;
    // Cached statements report errors through `owner_`, which must follow the connection to its
    // new address. Statements from prepare() are not in the cache and keep the old address, so do
    // not move the connection while one is in use.
    for (auto& [sql, statement] : cache_) statement->owner_ = this;
}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        // Statements are finalized before the close; with any left open, sqlite3_close_v2() would
        // keep the database open until the last one is gone.
        cache_.clear();
        sqlite3_close_v2(db_);
        db_ = other.db_;
        cache_ = std::move(other.cache_);
        waiting_ = std::move(other.waiting_);
        before_commit_ = other.before_commit_;
        other.db_ = nullptr;
        for (auto& [sql, statement] : cache_) statement->owner_ = this;
    }
    return *this;
}

Connection::~Connection() {
    // The cache goes first, as in the move assignment. `waiting_` is destroyed after this body, so
    // the busy handler's state is still there during the close.
    cache_.clear();
    sqlite3_close_v2(db_);
}

Result<Connection> Connection::open(const std::string& path, OpenOptions options) {
    // Memory statistics take one process-wide mutex on every allocation, which serialises
    // connections on several threads; nothing reads them. Only possible before SQLite starts.
    static const int unmeasured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)unmeasured;
    // SQLITE_OPEN_NOMUTEX leaves out the connection's own lock: several threads may each use their
    // own connection, but not one at the same time.
    int flags = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    flags |= options.read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (options.create && !options.read_only) flags |= SQLITE_OPEN_CREATE;
    if (options.no_follow) flags |= SQLITE_OPEN_NOFOLLOW;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and must be closed
        // after reading it. It is null when SQLite could not allocate one.
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        int code = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close_v2(db);
        return fail(Error::plain(message, code));
    }
    sqlite3_extended_result_codes(db, 1);
    return Connection(db);
}

Result<> Connection::exec(std::string_view sql) {
    // sqlite3_exec() needs text that ends in a NUL, which a view does not promise.
    std::string text(sql);
    char* message = nullptr;
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::string what = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        return fail(Error::plain(what, sqlite3_extended_errcode(db_)));
    }
    return {};
}

// Compiles only the first statement in `sql`; use exec() for several.
Result<Statement> Connection::prepare(std::string_view sql) {
    sqlite3_stmt* handle = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &handle, nullptr);
    if (rc != SQLITE_OK) return fail(error_from(rc));
    return Statement(handle, this);
}

// Keeps one Statement for each exact SQL text, so two uses of the same text at the same time would
// share one cursor and its bindings. The unique_ptr keeps the Statement's address fixed while the
// cache grows or moves.
Result<CachedStatement> Connection::cached(std::string_view sql) {
    auto found = cache_.find(std::string(sql));
    if (found == cache_.end()) {
        sqlite3_stmt* handle = nullptr;
        int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &handle,
                                    nullptr);
        if (rc != SQLITE_OK) return fail(error_from(rc));
        found = cache_.emplace(std::string(sql), std::unique_ptr<Statement>(new Statement(handle, this))).first;
    }
    return CachedStatement(*found->second);
}

Result<std::int64_t> Connection::query_int(std::string_view sql) {
    auto statement = prepare(sql);
    if (!statement) return fail(statement.error());
    auto row = statement->step();
    if (!row) return fail(row.error());
    // A query without rows is an error here, not 0; error_from() turns SQLITE_DONE into "no rows".
    if (!*row) return fail(error_from(SQLITE_DONE));
    return statement->int64(0);
}

// Goes by the name alone: an existing index of that name stays, even if its definition differs.
Result<> create_index_once(Connection& connection, std::string_view name, std::string_view definition) {
    {
        // Finished before the write: a reading statement still open would hold its lock while
        // the write waits, and two connections opening at once would lock each other out.
        auto exists = connection.prepare("SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND name = ?1");
        if (!exists) return fail(exists.error());
        exists->bind(1, name);
        auto row = exists->step();
        if (!row) return fail(row.error());
        if (*row && exists->int64(0) != 0) return {};
    }
    return connection.exec(definition);
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

// A limit of -1 reads the current value without changing it.
std::int64_t Connection::max_value_length() const { return sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, -1); }

int Connection::changes() const { return sqlite3_changes(db_); }

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

namespace {

// A file that would not open or a failed read or write says why beneath SQLite's own words
// ("unable to open database file": too many open files).
Error with_system_error(sqlite3* db, Error error) {
    int primary = error.code() & 0xFF;
    if (primary != SQLITE_CANTOPEN && primary != SQLITE_IOERR) return error;
    int system = sqlite3_system_errno(db);
    if (system == 0) return error;
    // The system error becomes the cause that is_out_of_descriptors() looks at.
    return std::move(error).caused(Error::os(system));
}

}  // namespace

Error Connection::error(std::string_view context) const {
    std::string message = sqlite3_errmsg(db_);
    if (!context.empty()) message = std::string(context) + ": " + message;
    return with_system_error(db_, Error::plain(message, sqlite3_extended_errcode(db_)));
}

Error Connection::error_from(int rc) const {
    // After a failed step the connection's message names the actual failure;
    // SQLITE_DONE here means a query expected a row and found none.
    if (rc == SQLITE_DONE) return Error::plain("no rows", SQLITE_DONE);
    int current = sqlite3_extended_errcode(db_);
    // The connection's message is used only when its primary code matches `rc`, as a later call
    // may have replaced it. If a bind failed with SQLITE_RANGE and the connection now reports
    // SQLITE_OK, the general text for `rc` is used.
    if ((current & 0xFF) == (rc & 0xFF)) return with_system_error(db_, Error::plain(sqlite3_errmsg(db_), current));
    return Error::plain(sqlite3_errstr(rc), rc);
}

Result<Transaction> Transaction::begin(Connection& connection) {
    // IMMEDIATE takes the write lock now, so waiting for another writer happens here and not at
    // the first write.
    auto statement = connection.cached("BEGIN IMMEDIATE");
    if (!statement) return fail(statement.error());
    if (auto done = (*statement)->run(); !done) return fail(done.error());
    return Transaction(connection);
}

Transaction::~Transaction() {
    // A successful commit clears `connection_`. SQLite may also have rolled back by itself after
    // an error, and then there is nothing left to undo.
    if (connection_ && connection_->in_transaction()) connection_->exec("ROLLBACK");
}

Result<> Transaction::commit() {
    // The work runs inside the transaction, so its writes are committed with the rest. If it
    // fails, nothing is committed and the destructor rolls everything back.
    if (auto work = connection_->before_commit()) {
        if (auto done = work(*connection_); !done) return done;
    }
    return commit_deferring_work();
}

Result<> Transaction::commit_deferring_work() {
    auto statement = connection_->cached("COMMIT");
    if (!statement) return fail(statement.error());
    if (auto done = (*statement)->run(); !done) return fail(done.error());
    // Cleared only after success: when COMMIT fails, the transaction is still held and can be
    // committed again or rolled back by the destructor.
    connection_ = nullptr;
    return {};
}

// Does work that commit_deferring_work() skipped: commit() on an otherwise empty transaction runs
// it. Asking `pending` first avoids taking the write lock for nothing.
Result<> finish_deferred_work(Connection& connection, Result<bool> (*pending)(Connection&)) {
    if (!connection.before_commit()) return {};
    auto any = pending(connection);
    if (!any) return fail(any.error());
    if (!*any) return {};
    auto transaction = Transaction::begin(connection);
    if (!transaction) return fail(transaction.error());
    return transaction->commit();
}

Result<ReadTransaction> ReadTransaction::begin(Connection& connection) {
    // Inside an open transaction this one holds no connection, so end() and the destructor do
    // nothing and the outer transaction stays open.
    if (connection.in_transaction()) return ReadTransaction(nullptr);
    // DEFERRED takes no lock yet; the snapshot begins with the first read.
    auto statement = connection.cached("BEGIN DEFERRED");
    if (!statement) return fail(statement.error());
    if (auto done = (*statement)->run(); !done) return fail(done.error());
    return ReadTransaction(&connection);
}

ReadTransaction::~ReadTransaction() {
    if (connection_ && connection_->in_transaction()) connection_->exec("ROLLBACK");
}

Result<> ReadTransaction::end() {
    if (!connection_) return {};
    auto statement = connection_->cached("COMMIT");
    if (!statement) return fail(statement.error());
    if (auto done = (*statement)->run(); !done) return fail(done.error());
    connection_ = nullptr;
    return {};
}

void Connection::release_memory() {
    if (db_ != nullptr) (void)sqlite3_db_release_memory(db_);
}

}  // namespace quill::store
