/*
 * Keeps small pieces of state in tables that hold one row each (id = 1), and reads SQLite's data
 * version beside them. A database error travels back to the caller in the Result. A missing row
 * means something different from reader to reader: an expanded sidebar, an empty optional or an
 * error.
 */
#include "store/state.h"

namespace quill::store {
namespace {

constexpr TextPair kBadGuideState{"Couldn’t read the setup state.",
                                  "Не вдалося прочитати стан початкового налаштування."};

}  // namespace

Result<int> read_guide_progress(Connection& connection) {
    auto progress = connection.query_int("SELECT progress FROM onboarding WHERE id = 1");
    if (!progress) return fail(progress.error());
    // Checked on the stored integer before the cast, so a stored 5 or -1 comes back as
    // kBadGuideState and never as a step.
    if (*progress < 0 || *progress > 4) return fail(kBadGuideState);
    return static_cast<int>(*progress);
}

// Callers pass 0..4: the step is stored unchecked, and read_guide_progress refuses anything else.
Result<> write_guide_progress(Connection& connection, int step) {
    auto update = connection.prepare("UPDATE onboarding SET progress = ? WHERE id = 1");
    if (!update) return fail(update.error());
    update->bind(1, step);
    return update->run();
}

Result<bool> read_sidebar_collapsed(Connection& connection) {
    auto select = connection.prepare("SELECT sidebar_collapsed FROM panel_layout WHERE id = 1");
    if (!select) return fail(select.error());
    auto row = select->step();
    if (!row) return fail(row.error());
    // When there is no row the short circuit skips int64(0), which would have no column to read.
    return *row && select->int64(0) != 0;
}

Result<> write_sidebar_collapsed(Connection& connection, bool collapsed) {
    auto upsert = connection.prepare(
        "INSERT INTO panel_layout (id, sidebar_collapsed) VALUES (1, ?) "
        "ON CONFLICT (id) DO UPDATE SET sidebar_collapsed = excluded.sidebar_collapsed");
    if (!upsert) return fail(upsert.error());
    upsert->bind(1, collapsed ? 1 : 0);
    return upsert->run();
}

Result<bool> consume_import_offer(Connection& connection) {
    auto remove = connection.prepare("DELETE FROM pasty_import_offer WHERE id = 1");
    if (!remove) return fail(remove.error());
    if (auto done = remove->run(); !done) return fail(done.error());
    // The delete is itself the test: one changed row means this call took the offer, zero means it
    // was already gone. Read the count before any other write on this connection.
    return connection.changes() == 1;
}

Result<std::optional<std::string>> read_shortcut_binding(Connection& connection) {
    auto select = connection.prepare("SELECT binding FROM history_shortcut WHERE id = 1");
    if (!select) return fail(select.error());
    auto row = select->step();
    if (!row) return fail(row.error());
    // No row and a saved empty text stay distinct: an empty optional against an optional holding
    // an empty string.
    if (!*row) return std::optional<std::string>{};
    return std::optional<std::string>{select->text(0)};
}

Result<> write_shortcut_binding(Connection& connection, std::string_view binding) {
    auto replace = connection.prepare("INSERT OR REPLACE INTO history_shortcut (id, binding) VALUES (1, ?)");
    if (!replace) return fail(replace.error());
    replace->bind(1, binding);
    return replace->run();
}

Result<std::int64_t> data_version(Connection& connection) {
    // The number only means something beside an earlier one from the same connection, whose own
    // commits leave it unchanged.
    auto pragma = connection.cached("PRAGMA data_version");
    if (!pragma) return fail(pragma.error());
    auto row = (*pragma)->step();
    if (!row) return fail(row.error());
    if (!*row) return fail(Error::plain("no data version"));
    return (*pragma)->int64(0);
}

}  // namespace quill::store
