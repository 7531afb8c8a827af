#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/clip_content.h"
#include "core/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quill::store {

class Connection;

// One prepared statement. Values bound and rows stepped; reset() makes it reusable.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    ~Statement();

    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind_blob(int index, std::span<const std::uint8_t> data);
    // Without a copy: `text` must stay as it is until the statement is reset.
    Statement& bind_unowned(int index, std::string_view text);
    // The same up to the text's first NUL (the whole text when it has none): SQLite then knows
    // the text ends with one and need not copy it to add one when a function or a tokenizer
    // reads it.
    Statement& bind_unowned_to_nul(int index, const std::string& text);
    Statement& bind_null(int index);
    Statement& bind(int index, std::optional<std::int64_t> value) {
        return value ? bind(index, *value) : bind_null(index);
    }

    // True while a row is available; false once done.
    Result<bool> step();
    // Steps to completion, discarding rows.
    Result<> run();

    bool is_null(int column) const;
    // SQLite's fundamental type of the value: SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, ...
    int type(int column) const;
    std::int64_t int64(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    std::string_view text_view(int column) const;
    Bytes blob(int column) const;
    // A blob's bytes without a copy, valid until the next step or reset.
    std::string_view blob_view(int column) const;
    std::optional<std::int64_t> optional_int64(int column) const;

    void reset();

private:
    friend class Connection;
    Statement(sqlite3_stmt* handle, Connection* owner) : handle_(handle), owner_(owner) {}

    sqlite3_stmt* handle_ = nullptr;
    Connection* owner_ = nullptr;
    // A bind failure is reported by the next step().
    int bind_error_ = 0;
};

// A statement from the connection's cache, reset and unbound when the handle goes.
class CachedStatement {
public:
    explicit CachedStatement(Statement& statement) : statement_(&statement) {}
    CachedStatement(CachedStatement&& other) noexcept : statement_(other.statement_) { other.statement_ = nullptr; }
    CachedStatement(const CachedStatement&) = delete;
    CachedStatement& operator=(const CachedStatement&) = delete;
    ~CachedStatement() {
        if (statement_) statement_->reset();
    }

    Statement* operator->() { return statement_; }
    Statement& operator*() { return *statement_; }

private:
    Statement* statement_;
};

// How long a connection waits for a lock another connection holds (a long read, another
// writer) before its statement fails as busy.
struct BusyWait {
    std::chrono::milliseconds total{2000};
    // Called once in each wait that lasts this long, to tell the user why nothing happens.
    std::chrono::milliseconds notice_after{2000};
    std::function<void()> on_notice;
};

// Whether the error is a lock that was not granted in time.
bool is_busy(const Error& error);
// Whether a file the statement needed (a journal) could not be opened, the process or the
// system being out of descriptors say: it may open once another is closed.
bool is_out_of_descriptors(const Error& error);

// One SQLite connection, owned by one thread.
class Connection {
public:
    struct OpenOptions {
        bool read_only = false;
        bool create = true;
        // Refuse a path whose last component is a symbolic link.
        bool no_follow = true;
    };

    static Result<Connection> open(const std::string& path, OpenOptions options);

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    ~Connection();

    // Runs one or more statements without results.
    Result<> exec(std::string_view sql);
    // A fresh statement for one-off use.
    Result<Statement> prepare(std::string_view sql);
    // The statement for `sql`, prepared on first use and kept for the connection's life.
    // `sql` is the cache key: pass the same text every time.
    Result<CachedStatement> cached(std::string_view sql);

    // How long a statement waits for another connection's lock before it fails as busy, without
    // a notice. The wait is taken in short steps: a commit holds its lock for a few milliseconds,
    // and SQLite's own handler would sleep 1, 2, then 5 ms, which makes a quick reader late.
    void wait_when_busy(std::chrono::milliseconds total) { set_busy_wait({total, total, {}}); }

    // The single integer of a one-row, one-column query (PRAGMA user_version, counts).
    Result<std::int64_t> query_int(std::string_view sql);

    std::int64_t last_insert_rowid() const;
    // The longest text or blob the connection accepts (SQLITE_LIMIT_LENGTH).
    std::int64_t max_value_length() const;
    int changes() const;
    bool in_transaction() const;
    Error error(std::string_view context = {}) const;
    Error error_from(int rc) const;

    sqlite3* handle() const { return db_; }
    // Gives back the memory of the page caches that no statement holds, the temporary
    // database's too: after a burst of reading (the panel closing) it would otherwise stay.
    void release_memory();

    // The same, telling `wait.on_notice` once a wait has lasted `wait.notice_after`.
    void set_busy_wait(BusyWait wait);

    // Work every write transaction does last, before it commits (Transaction::commit).
    using BeforeCommit = Result<> (*)(Connection&);
    void set_before_commit(BeforeCommit work) { before_commit_ = work; }
    BeforeCommit before_commit() const { return before_commit_; }

private:
    struct Waiting;
    static int on_busy(void* waiting, int attempts);

    explicit Connection(sqlite3* db);

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
    // Where SQLite's busy handler keeps its state; it stays put when the connection moves.
    std::unique_ptr<Waiting> waiting_;
    BeforeCommit before_commit_ = nullptr;
};

// BEGIN IMMEDIATE on construction through begin(); rolls back when dropped uncommitted.
class Transaction {
public:
    static Result<Transaction> begin(Connection& connection);
    // A transaction of its own around `work`, or none when the caller already holds one.
    template <class Work>
    static auto around(Connection& connection, Work work) -> decltype(work()) {
        if (connection.in_transaction()) return work();
        auto transaction = begin(connection);
        if (!transaction) return fail(transaction.error());
        auto result = work();
        if (!result) return result;
        if (auto committed = transaction->commit(); !committed) return fail(committed.error());
        return result;
    }

    Transaction(Transaction&& other) noexcept : connection_(other.connection_) { other.connection_ = nullptr; }
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();

    Result<> commit();
    // Commits without the connection's before-commit work, which the caller then does in a
    // transaction of its own (finish_deferred_work) before it goes on.
    Result<> commit_deferring_work();
    Connection& connection() { return *connection_; }

private:
    explicit Transaction(Connection& connection) : connection_(&connection) {}
    Connection* connection_;
};

// The before-commit work a commit_deferring_work() left, in a write transaction of its own;
// nothing when `pending` says there is none.
Result<> finish_deferred_work(Connection& connection, Result<bool> (*pending)(Connection&));

// BEGIN DEFERRED: several reads see one state of the history. Writers cannot commit while it
// lasts (the rollback journal), so keep it short. Inside the caller's own transaction it
// does nothing.
class ReadTransaction {
public:
    static Result<ReadTransaction> begin(Connection& connection);

    ReadTransaction(ReadTransaction&& other) noexcept : connection_(other.connection_) { other.connection_ = nullptr; }
    ReadTransaction& operator=(ReadTransaction&&) = delete;
    ~ReadTransaction();

    // Lets writers in again.
    Result<> end();

private:
    explicit ReadTransaction(Connection* connection) : connection_(connection) {}
    Connection* connection_;
};

// Makes an index of our own beside the schema (`definition`, a CREATE INDEX statement) unless
// one named `name` is there; asking first costs no write lock on every open.
Result<> create_index_once(Connection& connection, std::string_view name, std::string_view definition);

}  // namespace quill::store
