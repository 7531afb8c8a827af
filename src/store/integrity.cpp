#include "store/integrity.h"

#include <sqlite3.h>

namespace quill::store {
namespace {

// The low byte of an extended result code is its primary code: 267 (SQLITE_CORRUPT_VTAB) gives 11,
// SQLITE_CORRUPT.
bool is_damage(int code) { return (code & 0xFF) == SQLITE_CORRUPT || (code & 0xFF) == SQLITE_NOTADB; }

}  // namespace

Result<std::vector<std::string>> check_integrity(Connection& connection, IntegrityCheck kind) {
    auto statement =
        connection.prepare(kind == IntegrityCheck::Quick ? "PRAGMA quick_check" : "PRAGMA integrity_check");
    if (!statement) {
        if (is_damage(statement.error().code())) return std::vector<std::string>{statement.error().message()};
        return fail(statement.error());
    }
    std::vector<std::string> found;
    for (;;) {
        auto row = statement->step();
        if (!row) {
            if (is_damage(row.error().code())) {
                // Findings from earlier rows are kept ahead of this one.
                found.push_back(row.error().message());
                return found;
            }
            return fail(row.error());
        }
        if (!*row) break;
        std::string line = statement->text(0);
        if (line != "ok") found.push_back(std::move(line));
    }
    return found;
}

}  // namespace quill::store
