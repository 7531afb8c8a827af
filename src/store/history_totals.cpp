#include "store/history_totals.h"

#include <string>

namespace quill::store {
namespace {

// `total + delta`, or NULL once either is not an integer or the sum would leave the
// 64-bit range; NULL stays NULL, so a total that was ever inexact is never trusted again.
std::string checked_sum(const std::string& total, const std::string& delta) {
    return "CASE WHEN typeof(" + total + ") = 'integer' AND typeof(" + delta + ") = 'integer' AND ((" + delta +
           " >= 0 AND " + total + " <= 9223372036854775807 - " + delta + ") OR (" + delta + " < 0 AND " + total +
           " >= (-9223372036854775807 - 1) - " + delta + ")) THEN " + total + " + " + delta + " END";
}

// The totals' change for one row of `clips` (`row` is new or old) counted in (+1) or out (-1).
std::string count_row(const std::string& row, int sign) {
    std::string op = sign > 0 ? " + " : " - ";
    std::string cost = sign > 0 ? row + ".cost" : "-" + row + ".cost";
    std::string pinned_cost = "iif(" + row + ".space IS NOT NULL, " + cost + ", 0)";
    return "UPDATE history_totals SET clips = clips" + op + "1, pinned_clips = pinned_clips" + op + "(" + row +
           ".space IS NOT NULL), cost = " + checked_sum("cost", cost) +
           ", pinned_cost = " + checked_sum("pinned_cost", pinned_cost) + ", irregular_costs = irregular_costs" +
           op + "(typeof(" + row + ".cost) != 'integer' OR " + row + ".cost < 0);";
}

std::string schema() {
    return R"sql(
        CREATE TABLE history_totals (
            id INTEGER PRIMARY KEY CHECK (id = 1),
            clips INTEGER NOT NULL,
            pinned_clips INTEGER NOT NULL,
            cost INTEGER,
            pinned_cost INTEGER,
            irregular_costs INTEGER NOT NULL
        );
        INSERT INTO history_totals VALUES (1, 0, 0, NULL, NULL, 0);
        CREATE TRIGGER history_totals_insert AFTER INSERT ON clips BEGIN )sql" +
           count_row("new", +1) + R"sql( END;
        CREATE TRIGGER history_totals_delete AFTER DELETE ON clips BEGIN )sql" +
           count_row("old", -1) + R"sql( END;
        CREATE TRIGGER history_totals_update AFTER UPDATE OF cost, space ON clips BEGIN )sql" +
           count_row("old", -1) + count_row("new", +1) + " END;";
}

// Counts every clip once. The sums are taken only when no partial sum can overflow: every
// cost a non-negative integer and their floating-point total well inside the range.
Result<> recount(Connection& connection) {
    return connection.exec(R"sql(
        WITH counted AS (
            SELECT count(*) AS clips, count(space) AS pinned,
                   count(*) FILTER (WHERE typeof(cost) != 'integer' OR cost < 0) AS irregular,
                   total(cost) AS approximate
            FROM clips)
        UPDATE history_totals SET
            clips = counted.clips,
            pinned_clips = counted.pinned,
            irregular_costs = counted.irregular,
            cost = iif(counted.irregular = 0 AND counted.approximate < 4.0e18,
                       (SELECT coalesce(sum(cost), 0) FROM clips), NULL),
            pinned_cost = iif(counted.irregular = 0 AND counted.approximate < 4.0e18,
                              (SELECT coalesce(sum(cost), 0) FROM clips WHERE space IS NOT NULL), NULL)
        FROM counted;
    )sql");
}

// The table and its three triggers.
constexpr std::string_view kExists =
    "SELECT count(*) = 4 FROM sqlite_schema WHERE name IN ('history_totals', 'history_totals_insert', "
    "'history_totals_delete', 'history_totals_update')";
constexpr std::string_view kStale = "SELECT count(*) FROM history_totals WHERE cost IS NULL AND irregular_costs = 0";

// True when the table is missing, or holds an inexact sum whose cause has gone.
Result<bool> needs_work(Connection& connection) {
    auto exists = connection.query_int(kExists);
    if (!exists) return fail(exists.error());
    if (*exists == 0) return true;
    auto stale = connection.query_int(kStale);
    if (!stale) return fail(stale.error());
    return *stale != 0;
}

}  // namespace

Result<> ensure_history_totals(Connection& connection) {
    auto work = needs_work(connection);
    if (!work) return fail(work.error());
    if (!*work) return {};

    auto transaction = Transaction::begin(connection);
    if (!transaction) return fail(transaction.error());
    // Another connection may have done it while this one waited for the write lock.
    auto exists = connection.query_int(kExists);
    if (!exists) return fail(exists.error());
    // Counts kept by only some of the triggers cannot be trusted: all are made again.
    if (*exists == 0) {
        auto dropped = connection.exec(
            "DROP TRIGGER IF EXISTS history_totals_insert; DROP TRIGGER IF EXISTS history_totals_delete; "
            "DROP TRIGGER IF EXISTS history_totals_update; DROP TABLE IF EXISTS history_totals;");
        if (!dropped) return dropped;
        if (auto created = connection.exec(schema()); !created) return created;
    }
    // A new row starts without sums, so it is counted here too.
    auto still = needs_work(connection);
    if (!still) return fail(still.error());
    if (*still) {
        if (auto counted = recount(connection); !counted) return counted;
    }
    return transaction->commit();
}

Result<HistoryTotals> read_history_totals(Connection& connection) {
    auto statement = connection.cached(
        "SELECT clips, pinned_clips, cost, pinned_cost, irregular_costs, typeof(cost) = 'integer', "
        "typeof(pinned_cost) = 'integer' FROM history_totals");
    if (!statement) return fail(statement.error());
    auto& s = **statement;
    auto row = s.step();
    if (!row) return fail(row.error());
    if (!*row) return fail(Error::plain("the history totals are missing"));
    HistoryTotals totals{.clips = s.int64(0), .pinned_clips = s.int64(1), .irregular_costs = s.int64(4)};
    if (s.int64(5) != 0) totals.cost = s.int64(2);
    if (s.int64(6) != 0) totals.pinned_cost = s.int64(3);
    return totals;
}

}  // namespace quill::store
