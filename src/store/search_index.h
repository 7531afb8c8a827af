#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "store/sqlite.h"

namespace quill::store {

// A trigram index over the three searched columns, a prefilter for search: every clip that
// matches the search words is among its candidates, and each candidate is then checked with
// the exact rule. Triggers keep it in step inside the writers' own transactions, also when an
// older build writes, so it needs no schema version. It is kept in parts by identifier, and a
// part that a removal touched is merged before the removal commits.

// Creates the index and the filter indexes search walks, and indexes the clips that are not
// yet indexed, a slice per write transaction so that other writers get in between.
Result<> ensure_search_index(Connection& connection);

// `search_heads` holds, beside the filter columns in list order, the first bytes of each searched
// column, as these expressions give them: a word that occurs in nearly every clip is mostly found
// there, without reading the clip's row. SQLite keeps it in step itself. The texts are cut as
// blobs: substr() of a text would have SQLite copy the whole of a long one to end it with a NUL,
// and it would stop at a NUL inside one.
inline constexpr int kHeadBytes = 48;
// The three head expressions, as a query must write them for SQLite to read them from the index.
const std::string& head_columns();

// Merges the parts of the index from which clips were removed or changed, so that nothing of
// their old text stays in the file. Runs inside the caller's write transaction, which every
// write transaction of the history does before it commits (or after a statement of its own).
Result<> merge_removed_trigrams(Connection& connection);

// A new clip is indexed from the saver's own strings: the insert trigger would have SQLite take
// copies of the text. `hold_insert_indexing` stops the trigger indexing inserted rows and returns
// what `index_new_clip` needs; both run inside the caller's write transaction, around the one
// insert, and `index_new_clip` lets the trigger index again.
Result<std::int64_t> hold_insert_indexing(Connection& connection);
Result<> index_new_clip(Connection& connection, std::int64_t held, std::int64_t id, const std::string& search,
                        const std::string& folded_title, const std::string& source_search);

// Whether parts of the index wait for that merge (a save that committed first, an older build).
Result<bool> removed_trigrams_pending(Connection& connection);

// The FTS5 query whose rows include every clip in which each word occurs in one of the
// searched columns; nothing when no word is long enough to have a trigram.
std::optional<std::string> trigram_query(const std::vector<std::string>& words);

// The candidates (ascending identifiers) for the words, or nothing when the index cannot
// narrow them (no usable trigram, or the index still being built).
Result<std::optional<std::vector<std::int64_t>>> search_candidates(Connection& connection,
                                                                   const std::vector<std::string>& words);

}  // namespace quill::store
