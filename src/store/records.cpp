/*
 * Reads, renames and deletes single clips by id, and answers small questions about the history,
 * such as its total cost or whether a hash is stored. Light columns come from the clips table,
 * while payload and thumbnail come from the content table under the same id. A missing clip is an
 * empty result for the record readers but an error for the single-value readers. The two writers
 * run in a transaction and report by a bool whether a row was touched.
 */
#include "store/records.h"

#include "clip/clip_builder.h"

#include <sqlite3.h>

#include <algorithm>

#include "clip/payload.h"
#include "core/unicode.h"
#include "store/history_totals.h"

namespace quill::store {
namespace {

// The number is spelled out in both texts, while the check uses clip::kTitleChars; they have to
// change together.
constexpr TextPair kTitleTooLong{"Use up to 128 characters.", "Максимум 128 символів."};

// The one value of a statement that must return a row; none is SQLite's "no rows".
Result<bool> step_row(Connection& connection, Statement& statement) {
    auto row = statement.step();
    if (!row) return fail(row.error());
    // A finished statement without a row becomes an error here, so callers can read column 0 as
    // soon as this succeeds.
    if (!*row) return fail(connection.error_from(SQLITE_DONE));
    return true;
}

// The SQL must take the id as its only parameter; whether a row comes back is the whole answer.
Result<bool> exists(Connection& connection, std::string_view sql, std::int64_t id) {
    auto statement = connection.cached(sql);
    if (!statement) return fail(statement.error());
    (*statement)->bind(1, id);
    return (*statement)->step();
}

}  // namespace

Result<std::optional<ClipRecord>> read_clip(Connection& connection, std::int64_t id) {
    auto statement = connection.cached(
        "SELECT id, kind, preview, title, source, time, space, bytes, preview_kind, web_host, bundle "
        "FROM clips WHERE id = ?1");
    if (!statement) return fail(statement.error());
    auto& s = **statement;
    s.bind(1, id);
    auto row = s.step();
    if (!row) return fail(row.error());
    if (!*row) return std::optional<ClipRecord>();
    // The column numbers follow the order of the SELECT list above, so a column inserted in the
    // middle shifts all those after it. A NULL space, meaning an unpinned clip, stays an empty
    // optional.
    return ClipRecord{
        .id = s.int64(0),
        .kind = s.text(1),
        .preview = s.text(2),
        .title = s.text(3),
        .source = s.text(4),
        .time = s.int64(5),
        .space = s.optional_int64(6),
        .bytes = s.int64(7),
        .preview_kind = s.text(8),
        .web_host = s.text(9),
        .bundle = s.text(10),
    };
}

Result<std::optional<ClipDetails>> read_clip_details(Connection& connection, std::int64_t id) {
    auto statement = connection.prepare("SELECT search, cost, hash FROM clips WHERE id = ?1");
    if (!statement) return fail(statement.error());
    statement->bind(1, id);
    auto row = statement->step();
    if (!row) return fail(row.error());
    if (!*row) return std::optional<ClipDetails>();
    ClipDetails details{.search = statement->text(0), .cost = statement->int64(1)};
    Bytes hash = statement->blob(2);
    // Copies at most 32 bytes into the zeroed array: a stored hash of 20 bytes would leave the
    // last 12 at zero, and a longer one would be cut.
    std::copy_n(hash.begin(), std::min(hash.size(), details.hash.size()), details.hash.begin());
    return details;
}

// The error can mean a missing content row or a payload that does not decode.
Result<ClipContent> read_payload(Connection& connection, std::int64_t id) {
    auto statement = connection.cached("SELECT payload FROM content WHERE id = ?1");
    if (!statement) return fail(statement.error());
    (*statement)->bind(1, id);
    if (auto row = step_row(connection, **statement); !row) return fail(row.error());
    return clip::decode_payload((*statement)->blob(0));
}

// save_clip stores a zero-length thumb when it is given none, so that case is an empty result and
// not an error.
Result<Bytes> read_thumbnail(Connection& connection, std::int64_t id) {
    auto statement = connection.cached("SELECT thumb FROM content WHERE id = ?1");
    if (!statement) return fail(statement.error());
    (*statement)->bind(1, id);
    if (auto row = step_row(connection, **statement); !row) return fail(row.error());
    return (*statement)->blob(0);
}

Result<std::string> read_recognized_text(Connection& connection, std::int64_t id) {
    auto statement = connection.cached("SELECT ocr FROM clips WHERE id = ?1");
    if (!statement) return fail(statement.error());
    (*statement)->bind(1, id);
    if (auto row = step_row(connection, **statement); !row) return fail(row.error());
    return (*statement)->text(0);
}

// The title and its lower-cased form are written by the same statement, so the two cannot drift
// apart. As an example of the limit, 126 letters and 3 trailing spaces count as 129 and are
// refused, although the trimmed title would fit.
Result<bool> rename_clip(Connection& connection, std::int64_t id, std::string_view title) {
    // Counted as entered, so trailing blanks count against the limit.
    if (unicode::count_chars(title) > clip::kTitleChars) return fail(kTitleTooLong);
    std::string_view trimmed = unicode::trim(title);
    // In a transaction, so that the old title leaves the search index with it.
    return Transaction::around(connection, [&]() -> Result<bool> {
        auto statement = connection.cached("UPDATE clips SET title = ?1, folded_title = ?2 WHERE id = ?3");
        if (!statement) return fail(statement.error());
        (*statement)->bind(1, trimmed).bind(2, unicode::lower(trimmed)).bind(3, id);
        if (auto done = (*statement)->run(); !done) return fail(done.error());
        // Read straight after the update, before another statement can replace the count. Zero
        // means that no row has this id.
        return connection.changes() > 0;
    });
}

Result<bool> delete_clip(Connection& connection, std::int64_t id) {
    // In a transaction, so that the clip's text leaves the search index with it.
    return Transaction::around(connection, [&]() -> Result<bool> {
        auto statement = connection.cached("DELETE FROM clips WHERE id = ?1");
        if (!statement) return fail(statement.error());
        (*statement)->bind(1, id);
        if (auto done = (*statement)->run(); !done) return fail(done.error());
        return connection.changes() > 0;
    });
}

Result<std::int64_t> total_cost(Connection& connection) {
    auto totals = read_history_totals(connection);
    if (!totals) return fail(totals.error());
    // The kept total is used when there is one; otherwise the costs are summed over the whole
    // table.
    if (totals->cost) return *totals->cost;
    // sum() over no rows is NULL, which coalesce turns into 0. An aggregate without grouping
    // always returns a row, so an empty history does not end in the "no rows" error.
    auto statement = connection.cached("SELECT coalesce(sum(cost), 0) FROM clips");
    if (!statement) return fail(statement.error());
    if (auto row = step_row(connection, **statement); !row) return fail(row.error());
    return (*statement)->int64(0);
}

// save_built_clip asks this after pruning, to learn whether the clip it has just stored survived
// the limits.
Result<bool> clip_exists(Connection& connection, std::int64_t id) {
    return exists(connection, "SELECT 1 FROM clips WHERE id = ?1", id);
}

Result<bool> content_exists(Connection& connection, std::int64_t id) {
    return exists(connection, "SELECT 1 FROM content WHERE id = ?1", id);
}

// Matches the raw hash bytes. The insert in save_built_clip treats the hash as a unique key, so at
// most one clip can match.
Result<bool> hash_exists(Connection& connection, std::span<const std::uint8_t> hash) {
    auto statement = connection.cached("SELECT 1 FROM clips WHERE hash = ?1");
    if (!statement) return fail(statement.error());
    (*statement)->bind_blob(1, hash);
    return (*statement)->step();
}

}  // namespace quill::store
