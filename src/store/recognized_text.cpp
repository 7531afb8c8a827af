/*
 * Attaches recognised text to a clip that is already stored, and tells whether a clip has such
 * text. The write checks the size limit, updates the row and prunes with one set of preferences
 * inside one transaction. A return before the commit drops the transaction, which undoes the
 * update.
 */
#include "store/recognized_text.h"

#include <string>

#include "core/unicode.h"
#include "store/limits.h"
#include "store/preferences.h"
#include "store/records.h"
#include "store/size_limit.h"

namespace quill::store {
namespace {

constexpr std::string_view kStoredText = "SELECT ocr FROM clips WHERE id=?1";
// The test for an empty ocr column makes a repeated call change no row, so the search text is not
// extended twice and the cost is not charged twice. The space keeps the last old word and the
// first new one apart.
constexpr std::string_view kStoreText =
    "UPDATE clips SET ocr=?1,search=search||' '||?2,cost=cost+?3 WHERE id=?4 AND ocr=''";

}  // namespace

Result<bool> has_recognized_text(Connection& connection, std::int64_t id) {
    auto stored = connection.cached(kStoredText);
    if (!stored) return fail(stored.error());
    (*stored)->bind(1, id);
    auto row = (*stored)->step();
    if (!row) return fail(row.error());
    // A missing clip and an empty column both give false; the column is read only when there is a
    // row.
    return *row && !(*stored)->text_view(0).empty();
}

Result<RecognizedTextOutcome> attach_recognized_text(Connection& connection, std::int64_t id, std::string_view text,
                                                     std::int64_t now_ms) {
    std::string lowered = unicode::lower(text);
    // Counted in bytes: "Total" adds 5 + 5 + 1 = 11.
    auto growth = static_cast<std::int64_t>(text.size() + lowered.size() + 1);

    auto transaction = Transaction::begin(connection);
    if (!transaction) return fail(transaction.error());
    auto preferences = load_preferences(connection);
    if (!preferences) return fail(preferences.error());
    if (auto limit = size_limit_bytes(*preferences)) {
        auto pinned = pinned_usage(connection);
        if (!pinned) return fail(pinned.error());
        if (!fits_size_limit(pinned->cost, growth, limit)) return RecognizedTextOutcome::NoSpace;
    }
    {
        auto update = connection.cached(kStoreText);
        if (!update) return fail(update.error());
        (*update)->bind(1, text).bind(2, std::string_view(lowered)).bind(3, growth).bind(4, id);
        if (auto done = (*update)->run(); !done) return fail(done.error());
    }
    // Nothing changed: either the text is already there, or the clip went meanwhile.
    if (connection.changes() == 0) {
        auto exists = clip_exists(connection, id);
        if (!exists) return fail(exists.error());
        if (!*exists) return RecognizedTextOutcome::ClipGone;
    }
    if (auto pruned = prune(connection, *preferences, now_ms); !pruned) return fail(pruned.error());
    if (auto committed = transaction->commit(); !committed) return fail(committed.error());
    return RecognizedTextOutcome::Stored;
}

}  // namespace quill::store
