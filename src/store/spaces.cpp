/*
 * Keeps the named spaces clips can be pinned to: lists, creates, renames and deletes them, and
 * sets a clip's space. Names pass through stored_name() before a write, and the database's unique
 * constraint decides whether one is taken. Updates and deletes learn from the connection's change
 * count whether the row existed, so it is read straight after the statement. The display functions
 * translate a built-in space only while it still has its stored name.
 */
#include "store/spaces.h"

#include <sqlite3.h>

#include "core/unicode.h"

namespace quill::store {
namespace {

constexpr TextPair kNameLength{"Use 1–64 characters for the name.", "Назва має містити 1–64 символи."};
constexpr TextPair kNameTaken{"A space with this name already exists.", "Простір із такою назвою вже існує."};
constexpr TextPair kCreateFailed{"Couldn’t create the space.", "Не вдалося створити простір."};
constexpr TextPair kRenameFailed{"Couldn’t rename the space.", "Не вдалося перейменувати простір."};

constexpr std::size_t kMaxNameChars = 64;

// Only the unique-name conflict means the name is taken; a full disk or a locked history does not.
Error create_failed(Error cause) {
    // This needs the extended result code; the primary SQLITE_CONSTRAINT would also cover
    // foreign-key and NOT NULL failures.
    bool taken = cause.code() == SQLITE_CONSTRAINT_UNIQUE;
    return Error(taken ? kNameTaken : kCreateFailed, std::move(cause));
}

// The count includes the blanks the user typed; only the stored name is trimmed.
Result<std::string_view> stored_name(std::string_view entered) {
    std::string_view trimmed = unicode::trim(entered);
    // 64 letters and a trailing blank count as 65 and are refused, though the trimmed name would
    // fit. A name of blanks alone trims to nothing and is refused too.
    if (trimmed.empty() || unicode::count_chars(entered) > kMaxNameChars) return fail(kNameLength);
    return trimmed;
}

}  // namespace

Result<std::vector<Space>> list_spaces(Connection& connection) {
    // Favorites is ranked by its stored name, the personal and work spaces by accent, so those two
    // keep their places when renamed. Equal ranks fall back to the identifier.
    auto statement = connection.cached(
        "SELECT id, name, accent FROM spaces "
        "ORDER BY CASE WHEN name = ?1 THEN 0 WHEN accent = ?2 THEN 1 WHEN accent = ?3 THEN 2 ELSE 3 END, id");
    if (!statement) return fail(statement.error());
    (*statement)->bind(1, kFavoritesName).bind(2, kPersonalAccent).bind(3, kWorkAccent);
    std::vector<Space> spaces;
    for (;;) {
        auto row = (*statement)->step();
        if (!row) return fail(row.error());
        if (!*row) return spaces;
        spaces.push_back({(*statement)->int64(0), (*statement)->text(1), (*statement)->int64(2)});
    }
}

Result<std::int64_t> create_space(Connection& connection, std::string_view name) {
    auto stored = stored_name(name);
    if (!stored) return fail(stored.error());
    // Accent 0 keeps a new space from being taken for the built-in personal or work one, whatever
    // its name.
    auto insert = connection.prepare("INSERT INTO spaces (name, accent) VALUES (?, 0) RETURNING id");
    if (!insert) return fail(create_failed(insert.error()));
    insert->bind(1, *stored);
    auto row = insert->step();
    if (!row) return fail(create_failed(row.error()));
    if (!*row) return fail(create_failed(Error::plain("no identifier returned")));
    // Read before run() below, which steps past the row and makes its columns unavailable.
    std::int64_t id = insert->int64(0);
    // Outside a transaction the insert commits when its statement finishes, so a failure at that
    // point is still reported instead of an identifier.
    if (auto done = insert->run(); !done) return fail(create_failed(done.error()));
    return id;
}

Result<> rename_space(Connection& connection, std::int64_t space, std::string_view name) {
    auto stored = stored_name(name);
    if (!stored) return fail(stored.error());
    auto update = connection.prepare("UPDATE spaces SET name = ? WHERE id = ?");
    if (!update) return fail(Error(kRenameFailed, update.error()));
    update->bind(1, *stored).bind(2, space);
    if (auto done = update->run(); !done) return fail(Error(kRenameFailed, done.error()));
    // SQLite counts the rows the WHERE clause matched, even when the new name equals the old, so
    // zero means that no such space exists.
    if (connection.changes() == 0)
        return fail(Error(kRenameFailed, Error::plain("no space with identifier " + std::to_string(space))));
    return {};
}

Result<bool> delete_space(Connection& connection, std::int64_t space) {
    auto remove = connection.prepare("DELETE FROM spaces WHERE id = ?");
    if (!remove) return fail(remove.error());
    remove->bind(1, space);
    if (auto done = remove->run(); !done) return fail(done.error());
    // Clips changed by a foreign-key action are not in this count, so it is 1 for a deleted space
    // however many clips it held.
    return connection.changes() == 1;
}

Result<bool> pin_clip(Connection& connection, std::int64_t clip, std::optional<std::int64_t> space) {
    // Without a space, parameter 2 is bound as NULL, which unpins the clip. Pinning to the space
    // it is already in still counts as a change and returns true.
    auto update = connection.cached("UPDATE clips SET space = ?2 WHERE id = ?1");
    if (!update) return fail(update.error());
    (*update)->bind(1, clip).bind(2, space);
    if (auto done = (*update)->run(); !done) return fail(done.error());
    return connection.changes() == 1;
}

std::optional<TextPair> built_in_display_names(std::int64_t id, std::int64_t accent, std::string_view name) {
    // Both the mark and the stored name must match: accent 1 with the name "Home" gives nothing
    // here, and space_display_name() then shows "Home" as it is.
    if (id == kFavoritesSpaceId && name == kFavoritesName) return TextPair{"Favorites", "Обране"};
    if (accent == kPersonalAccent && name == kPersonalName) return TextPair{"Personal", "Особистий"};
    if (accent == kWorkAccent && name == kWorkName) return TextPair{"Work", "Робочий"};
    return std::nullopt;
}

std::string space_display_name(std::int64_t id, std::int64_t accent, std::string_view name) {
    if (auto names = built_in_display_names(id, accent, name)) return std::string(names->get());
    return std::string(name);
}

}  // namespace quill::store
