#include "store/search_index.h"

#include <algorithm>
#include <limits>

#include "core/unicode.h"
#include "store/history_totals.h"

namespace quill::store {
namespace {

constexpr std::int64_t kAllIndexed = std::numeric_limits<std::int64_t>::min();
// Clips indexed per write transaction when an older build's history is first opened.
constexpr int kBackfillSlice = 1000;
// Trigrams asked for per word: a few spread over the word narrow almost as well as all of
// them, and every one asked for costs a walk of its list in the index.
constexpr std::size_t kTrigramsPerWord = 2;

// The three searched columns of a row.
std::string columns(const std::string& row) {
    return row + ".search, " + row + ".folded_title, " + row + ".source_search";
}

// The last two characters of each searched column, each followed by char(1) (the last by two):
// every place a word of one or two characters occurs then begins a trigram, in its column or in
// this one. substr() counts characters as the tokenizer does (a lead byte takes the
// continuation bytes after it).
std::string tails(const std::string& row) {
    return "substr(" + row + ".search, -2) || char(1) || substr(" + row + ".folded_title, -2) || char(1) || substr(" +
           row + ".source_search, -2) || char(1, 1)";
}

// What each part indexes of a row.
std::string indexed(const std::string& row) { return columns(row) + ", " + tails(row); }

// The trigram tokenizer stops at a NUL character, so what follows one is not in the index:
// such clips are listed apart and are always candidates.
std::string has_nul(const std::string& row) {
    return "(instr(" + row + ".search, char(0)) > 0 OR instr(" + row + ".folded_title, char(0)) > 0 OR instr(" + row +
           ".source_search, char(0)) > 0)";
}

constexpr std::string_view kIndexed = "(SELECT below FROM clip_trigram_part_backlog)";

// The index is kept in parts by identifier: a removed clip's trigrams stay in the part's
// segments until they are merged, and merging one part costs a sixteenth of the whole.
constexpr int kParts = 16;

std::string part(int k) { return "clip_trigram_part_" + std::to_string(k); }

// Clips whose identifier is below `below` are not indexed yet (an older build's clips, indexed
// from the newest); a new clip always gets a higher identifier. The old text of a changed clip
// leaves the index before the new text enters it, so a trigram in both stays. A part whose
// clips were removed or changed is marked, and merged before the transaction commits.
std::string schema() {
    std::string below(kIndexed);
    auto add = [&](const std::string& row) {
        std::string sql;
        for (int k = 0; k < kParts; ++k)
            sql += "INSERT INTO " + part(k) + " (rowid, search, folded_title, source_search, tails) SELECT " + row +
                   ".id, " + indexed(row) + " WHERE " + row + ".id % " + std::to_string(kParts) + " = " +
                   std::to_string(k) + " AND " + row + ".id >= " + below + ";\n";
        return sql + "INSERT OR IGNORE INTO clip_trigram_part_gaps (id) SELECT " + row + ".id WHERE " + row +
               ".id >= " + below + " AND " + has_nul(row) + ";\n";
    };
    auto remove = [&](const std::string& row) {
        std::string sql;
        for (int k = 0; k < kParts; ++k)
            sql += "INSERT INTO " + part(k) + " (" + part(k) +
                   ", rowid, search, folded_title, source_search, tails) SELECT 'delete', " + row + ".id, " +
                   indexed(row) + " WHERE " + row + ".id % " + std::to_string(kParts) + " = " + std::to_string(k) +
                   " AND " + row + ".id >= " + below + ";\n";
        return sql + "INSERT OR IGNORE INTO clip_trigram_part_dirty (part) SELECT " + row + ".id % " +
               std::to_string(kParts) + " WHERE " + row + ".id >= " + below + ";\n" +
               "DELETE FROM clip_trigram_part_gaps WHERE id = " + row + ".id;\n";
    };
    std::string sql;
    for (int k = 0; k < kParts; ++k)
        sql += "CREATE VIRTUAL TABLE " + part(k) +
               " USING fts5(search, folded_title, source_search, tails, content='', "
               "tokenize='trigram case_sensitive 1', detail=none, columnsize=0);\n";
    return sql + R"sql(
        CREATE TABLE clip_trigram_part_gaps (id INTEGER PRIMARY KEY);
        CREATE TABLE clip_trigram_part_dirty (part INTEGER PRIMARY KEY);
        CREATE TABLE clip_trigram_part_backlog (id INTEGER PRIMARY KEY CHECK (id = 1), below INTEGER NOT NULL);
        INSERT INTO clip_trigram_part_backlog VALUES (1, (SELECT coalesce(max(id), 0) + 1 FROM clips));
        CREATE TRIGGER clip_trigram_part_insert AFTER INSERT ON clips BEGIN
    )sql" + add("new") +
           R"sql(
        END;
        CREATE TRIGGER clip_trigram_part_delete AFTER DELETE ON clips BEGIN
    )sql" + remove("old") +
           R"sql(
        END;
        CREATE TRIGGER clip_trigram_part_update AFTER UPDATE OF id, search, folded_title, source_search ON clips
        WHEN old.id IS NOT new.id OR old.search IS NOT new.search OR old.folded_title IS NOT new.folded_title
             OR old.source_search IS NOT new.source_search BEGIN
    )sql" + remove("old") +
           add("new") + R"sql(
        END;
    )sql";
}

// The filters read from an index alone: walked newest first, or looked up by identifier for a
// few candidates (the table holds them after the long search text).
constexpr std::string_view kFilterIndexes =
    "CREATE INDEX IF NOT EXISTS search_filters ON clips (time DESC, id DESC, kind, preview_kind, space, source);"
    "CREATE INDEX IF NOT EXISTS search_by_id ON clips (id, time, kind, preview_kind, space, source);";

Result<std::int64_t> backlog(Connection& connection) {
    auto below = connection.cached("SELECT below FROM clip_trigram_part_backlog");
    if (!below) return fail(below.error());
    auto row = (*below)->step();
    if (!row) return fail(row.error());
    if (!*row) return fail(Error::plain("the search index's state row is missing"));
    return (*below)->int64(0);
}

std::string part_names() {
    std::string names;
    for (int k = 0; k < kParts; ++k) names += "'" + part(k) + "', ";
    return names;
}

// Whether the parts are whole, and no index of an earlier build is left beside them.
Result<bool> schema_complete(Connection& connection) {
    static const std::string query =
        "SELECT count(*) FILTER (WHERE name IN (" + part_names() +
        "'clip_trigram_part_gaps', 'clip_trigram_part_dirty', 'clip_trigram_part_backlog', 'clip_trigram_part_insert', "
        "'clip_trigram_part_delete', 'clip_trigram_part_update', 'search_filters', 'search_by_id')), "
        "count(*) FILTER (WHERE name IN ('clip_trigrams', 'clip_trigram_gaps', 'clip_trigrams_backlog', "
        "'clip_trigrams_insert', 'clip_trigrams_delete', 'clip_trigrams_update')), "
        // Parts made before they indexed the columns' last characters are made again.
        "count(*) FILTER (WHERE name IN (" +
        part_names() + "'') AND sql LIKE '%source_search, tails,%') FROM sqlite_schema";
    auto statement = connection.prepare(query);
    if (!statement) return fail(statement.error());
    auto row = statement->step();
    if (!row) return fail(row.error());
    return statement->int64(0) == kParts + 8 && statement->int64(1) == 0 && statement->int64(2) == kParts;
}

// The index is derived data: a set of its parts that is not whole is made again from the clips.
// An earlier build's index in one piece kept the trigrams of removed clips: it goes too (with
// secure_delete on, its pages are overwritten as they are freed).
std::string drop_index() {
    std::string sql = R"sql(
    DROP TRIGGER IF EXISTS clip_trigrams_insert;
    DROP TRIGGER IF EXISTS clip_trigrams_delete;
    DROP TRIGGER IF EXISTS clip_trigrams_update;
    DROP TABLE IF EXISTS clip_trigrams;
    DROP TABLE IF EXISTS clip_trigram_gaps;
    DROP TABLE IF EXISTS clip_trigrams_backlog;
    DROP TRIGGER IF EXISTS clip_trigram_part_insert;
    DROP TRIGGER IF EXISTS clip_trigram_part_delete;
    DROP TRIGGER IF EXISTS clip_trigram_part_update;
    DROP TABLE IF EXISTS clip_trigram_part_gaps;
    DROP TABLE IF EXISTS clip_trigram_part_dirty;
    DROP TABLE IF EXISTS clip_trigram_part_backlog;
)sql";
    for (int k = 0; k < kParts; ++k) sql += "DROP TABLE IF EXISTS " + part(k) + ";\n";
    return sql;
}

Result<> create_schema(Connection& connection) {
    auto transaction = Transaction::begin(connection);
    if (!transaction) return fail(transaction.error());
    // Another connection may have made it while this one waited for the write lock.
    auto complete = schema_complete(connection);
    if (!complete) return fail(complete.error());
    if (*complete) return transaction->commit();
    if (auto dropped = connection.exec(drop_index()); !dropped) return dropped;
    if (auto created = connection.exec(schema()); !created) return created;
    if (auto created = connection.exec(kFilterIndexes); !created) return created;
    return transaction->commit();
}

// Indexes the newest slice of the clips not yet indexed. False when none were left.
Result<bool> backfill_slice(Connection& connection) {
    auto transaction = Transaction::begin(connection);
    if (!transaction) return fail(transaction.error());
    auto below = backlog(connection);
    if (!below) return fail(below.error());
    if (*below == kAllIndexed) return false;
    auto lowest =
        connection.cached("SELECT min(id) FROM (SELECT id FROM clips WHERE id < ?1 ORDER BY id DESC LIMIT ?2)");
    if (!lowest) return fail(lowest.error());
    (*lowest)->bind(1, *below).bind(2, kBackfillSlice);
    if (auto row = (*lowest)->step(); !row) return fail(row.error());
    std::optional<std::int64_t> from = (*lowest)->optional_int64(0);
    (*lowest)->reset();
    if (from) {
        std::vector<std::string> fills;
        for (int k = 0; k < kParts; ++k)
            fills.push_back("INSERT INTO " + part(k) +
                            " (rowid, search, folded_title, source_search, tails) SELECT id, " + indexed("clips") +
                            " FROM clips WHERE id >= ?1 AND id < ?2 AND id % " + std::to_string(kParts) + " = " +
                            std::to_string(k));
        fills.push_back(
            "INSERT OR IGNORE INTO clip_trigram_part_gaps (id) SELECT id FROM clips WHERE id >= ?1 AND id < ?2 AND " +
            has_nul("clips"));
        for (const std::string& sql : fills) {
            auto fill = connection.prepare(sql);
            if (!fill) return fail(fill.error());
            fill->bind(1, *from).bind(2, *below);
            if (auto done = fill->run(); !done) return fail(done.error());
        }
    }
    auto mark = connection.cached("UPDATE clip_trigram_part_backlog SET below = ?1");
    if (!mark) return fail(mark.error());
    (*mark)->bind(1, from.value_or(kAllIndexed));
    if (auto done = (*mark)->run(); !done) return fail(done.error());
    // Indexed a slice at a time, each part holds many small segments: merged once, at the end.
    if (!from) {
        for (int k = 0; k < kParts; ++k) {
            auto merge = connection.cached("INSERT OR IGNORE INTO clip_trigram_part_dirty (part) VALUES (?1)");
            if (!merge) return fail(merge.error());
            (*merge)->bind(1, k);
            if (auto done = (*merge)->run(); !done) return fail(done.error());
        }
    }
    if (auto committed = transaction->commit(); !committed) return fail(committed.error());
    return from.has_value();
}

void append_fts_string(std::string& query, std::string_view text) {
    query += '"';
    for (char c : text) {
        if (c == '"') query += '"';
        query += c;
    }
    query += '"';
}

// The word's trigrams the index can vouch for. Stored text may hold stray continuation bytes,
// which the tokenizer folds into the character before them: only the last character of the
// word can meet that, so a trigram ending in a multi-byte last character is left out.
std::vector<std::string> word_trigrams(std::string_view word) {
    if (!unicode::valid_utf8(word) || word.find('\0') != std::string_view::npos) return {};
    std::string text(word);
    std::vector<std::size_t> starts;
    for (std::size_t pos = 0; pos < text.size();) {
        starts.push_back(pos);
        unicode::next_char(text, pos);
    }
    std::size_t usable = starts.size();
    if (usable > 0 && static_cast<unsigned char>(text[starts.back()]) >= 0x80) --usable;
    if (usable < 3) return {};
    std::size_t count = usable - 2;
    auto trigram = [&](std::size_t i) {
        std::size_t end = i + 3 < starts.size() ? starts[i + 3] : text.size();
        return text.substr(starts[i], end - starts[i]);
    };
    std::vector<std::string> out;
    if (count <= kTrigramsPerWord) {
        for (std::size_t i = 0; i < count; ++i) out.push_back(trigram(i));
    } else {
        for (std::size_t j = 0; j < kTrigramsPerWord; ++j)
            out.push_back(trigram(j * (count - 1) / (kTrigramsPerWord - 1)));
    }
    return out;
}

}  // namespace

const std::string& head_columns() {
    static const std::string columns = [] {
        std::string out;
        for (const char* column : {"search", "folded_title", "source_search"}) {
            if (!out.empty()) out += ", ";
            out += "substr(CAST(" + std::string(column) + " AS BLOB), 1, " + std::to_string(kHeadBytes) + ")";
        }
        return out;
    }();
    return columns;
}

Result<> ensure_search_index(Connection& connection) {
    auto complete = schema_complete(connection);
    if (!complete) return fail(complete.error());
    if (!*complete) {
        if (auto created = create_schema(connection); !created) return created;
    }
    static const std::string heads = "CREATE INDEX IF NOT EXISTS search_heads ON clips "
                                     "(time DESC, id DESC, kind, preview_kind, space, source, " +
                                     head_columns() + ")";
    if (auto created = create_index_once(connection, "search_heads", heads); !created) return created;
    // Removals by a connection that did not merge them (an older build, the sqlite3 shell).
    if (auto dirty = connection.query_int("SELECT count(*) FROM clip_trigram_part_dirty"); !dirty) {
        return fail(dirty.error());
    } else if (*dirty != 0) {
        auto transaction = Transaction::begin(connection);
        if (!transaction) return fail(transaction.error());
        if (auto merged = merge_removed_trigrams(connection); !merged) return merged;
        if (auto committed = transaction->commit(); !committed) return committed;
    }
    auto below = backlog(connection);
    if (!below) return fail(below.error());
    while (*below != kAllIndexed) {
        auto more = backfill_slice(connection);
        if (!more) return fail(more.error());
        if (!*more) break;
        below = backlog(connection);
        if (!below) return fail(below.error());
    }
    return {};
}

Result<std::int64_t> hold_insert_indexing(Connection& connection) {
    auto below = backlog(connection);
    if (!below) return fail(below.error());
    // No identifier reaches it, so the insert trigger indexes nothing.
    auto hold = connection.cached("UPDATE clip_trigram_part_backlog SET below = ?1");
    if (!hold) return fail(hold.error());
    (*hold)->bind(1, std::numeric_limits<std::int64_t>::max());
    if (auto done = (*hold)->run(); !done) return fail(done.error());
    return *below;
}

Result<> index_new_clip(Connection& connection, std::int64_t held, std::int64_t id, const std::string& search,
                        const std::string& folded_title, const std::string& source_search) {
    auto restore = connection.cached("UPDATE clip_trigram_part_backlog SET below = ?1");
    if (!restore) return fail(restore.error());
    (*restore)->bind(1, held);
    if (auto done = (*restore)->run(); !done) return fail(done.error());
    if (id < held) return {};
    // What the insert trigger writes, from the same strings bound without a copy.
    auto k = static_cast<int>(id % kParts);
    if (k < 0) return {};
    // SQLite copies a bound text each time a function reads it (to end it with a NUL), so the
    // last characters are taken from a short end of each text: one that begins where a
    // character does, with at least two characters in it, counts them as the whole text would.
    // substr() reads a text only up to its first NUL.
    auto end = [](std::string_view text) {
        text = text.substr(0, text.find('\0'));
        std::size_t at = text.size();
        for (int starts = 0; at > 0 && starts < 3;)
            if ((static_cast<unsigned char>(text[--at]) & 0xC0) != 0x80) ++starts;
        return text.substr(at);
    };
    auto insert = connection.cached("INSERT INTO " + part(k) +
                                    " (rowid, search, folded_title, source_search, tails) VALUES (?1, ?2, ?3, ?4, "
                                    "substr(?5, -2) || char(1) || substr(?6, -2) || char(1) || substr(?7, -2) || "
                                    "char(1, 1))");
    if (!insert) return fail(insert.error());
    // The tokenizer stops at a NUL too, so the texts are given only up to one, which spares
    // SQLite's copy of each.
    (*insert)
        ->bind(1, id)
        .bind_unowned_to_nul(2, search)
        .bind_unowned_to_nul(3, folded_title)
        .bind_unowned_to_nul(4, source_search)
        .bind_unowned(5, end(search))
        .bind_unowned(6, end(folded_title))
        .bind_unowned(7, end(source_search));
    if (auto done = (*insert)->run(); !done) return fail(done.error());
    auto nul = [](std::string_view text) { return text.find('\0') != std::string_view::npos; };
    if (nul(search) || nul(folded_title) || nul(source_search)) {
        auto gap = connection.cached("INSERT OR IGNORE INTO clip_trigram_part_gaps (id) VALUES (?1)");
        if (!gap) return fail(gap.error());
        (*gap)->bind(1, id);
        if (auto done = (*gap)->run(); !done) return fail(done.error());
    }
    return {};
}

Result<> merge_removed_trigrams(Connection& connection) {
    std::vector<int> dirty;
    {
        auto marked = connection.cached("SELECT part FROM clip_trigram_part_dirty");
        if (!marked) return fail(marked.error());
        for (;;) {
            auto row = (*marked)->step();
            if (!row) return fail(row.error());
            if (!*row) break;
            dirty.push_back(static_cast<int>((*marked)->int64(0)));
        }
    }
    if (dirty.empty()) return {};
    for (int k : dirty) {
        if (k < 0 || k >= kParts) continue;
        if (auto merged = connection.exec("INSERT INTO " + part(k) + " (" + part(k) + ") VALUES ('optimize')"); !merged)
            return merged;
    }
    auto cleared = connection.cached("DELETE FROM clip_trigram_part_dirty");
    if (!cleared) return fail(cleared.error());
    return (*cleared)->run();
}

Result<bool> removed_trigrams_pending(Connection& connection) {
    auto marked = connection.query_int("SELECT EXISTS (SELECT 1 FROM clip_trigram_part_dirty)");
    if (!marked) return fail(marked.error());
    return *marked != 0;
}

std::optional<std::string> trigram_query(const std::vector<std::string>& words) {
    std::vector<std::string> trigrams;
    for (const std::string& word : words)
        for (std::string& trigram : word_trigrams(word))
            if (std::find(trigrams.begin(), trigrams.end(), trigram) == trigrams.end())
                trigrams.push_back(std::move(trigram));
    if (trigrams.empty()) return std::nullopt;
    std::string query;
    for (const std::string& trigram : trigrams) {
        if (!query.empty()) query += " AND ";
        append_fts_string(query, trigram);
    }
    return query;
}

namespace {

// A word without a trigram of its own but of at most three characters: every place it occurs
// begins one of the trigrams that start with its bytes (the parts index the columns' last
// characters too). The tokenizer writes each character again from its code point, so the
// bytes of a term begin with the word's only when its last character cannot take stray
// continuation bytes after it (an ASCII one), and none is one it replaces (U+FFFE, U+FFFF).
bool is_short_word(std::string_view word) {
    if (word.empty() || !unicode::valid_utf8(word) || word.find('\0') != std::string_view::npos) return false;
    if (static_cast<unsigned char>(word.back()) >= 0x80) return false;
    if (word.find("\xEF\xBF\xBE") != std::string_view::npos || word.find("\xEF\xBF\xBF") != std::string_view::npos)
        return false;
    return word_trigrams(word).empty() && unicode::count_chars(word) <= 3;
}

// Terms looked up for a short word: past these, or in more than one clip in this many, the
// word does not narrow the candidates enough to be worth its query.
constexpr std::size_t kMostShortWordTerms = 512;
constexpr std::int64_t kShortWordShare = 8;

// The index's trigrams that begin with `word`, part by part; nothing when they are too many or
// in too many clips to narrow the search.
Result<std::optional<std::vector<std::vector<std::string>>>> short_word_terms(Connection& connection,
                                                                              std::string_view word,
                                                                              std::int64_t clips) {
    std::string upper(word);
    upper.back() = static_cast<char>(static_cast<unsigned char>(upper.back()) + 1);
    std::vector<std::vector<std::string>> terms(kParts);
    std::size_t count = 0;
    std::int64_t documents = 0;
    for (int k = 0; k < kParts; ++k) {
        std::string vocabulary = "clip_trigram_terms_" + std::to_string(k);
        // The term list of a part, for this connection only.
        if (auto made = connection.exec("CREATE VIRTUAL TABLE IF NOT EXISTS temp." + vocabulary +
                                        " USING fts5vocab(main, " + part(k) + ", row)");
            !made)
            return std::nullopt;
        auto statement =
            connection.cached("SELECT term, doc FROM temp." + vocabulary + " WHERE term >= ?1 AND term < ?2");
        if (!statement) return fail(statement.error());
        (*statement)->bind(1, word).bind(2, upper);
        for (;;) {
            auto row = (*statement)->step();
            if (!row) return fail(row.error());
            if (!*row) break;
            documents += (*statement)->int64(1);
            if (++count > kMostShortWordTerms || documents * kShortWordShare > clips) return std::nullopt;
            terms[k].push_back((*statement)->text(0));
        }
    }
    return terms;
}

}  // namespace

Result<std::optional<std::vector<std::int64_t>>> search_candidates(Connection& connection,
                                                                   const std::vector<std::string>& words) {
    auto below = backlog(connection);
    if (!below) return fail(below.error());
    if (*below != kAllIndexed) return std::nullopt;
    auto query = trigram_query(words);

    // Each short word that narrows: one of its trigrams, in each part.
    std::vector<std::vector<std::vector<std::string>>> short_terms;
    std::optional<std::int64_t> clips;
    for (const std::string& word : words) {
        if (!is_short_word(word)) continue;
        if (!clips) {
            auto totals = read_history_totals(connection);
            if (!totals) return fail(totals.error());
            clips = totals->clips;
        }
        auto terms = short_word_terms(connection, word, *clips);
        if (!terms) return fail(terms.error());
        if (*terms) short_terms.push_back(std::move(**terms));
    }
    if (!query && short_terms.empty()) return std::nullopt;

    std::vector<std::int64_t> ids;
    for (int k = 0; k < kParts; ++k) {
        std::string match = query.value_or("");
        bool none = false;
        for (const auto& word_terms : short_terms) {
            const std::vector<std::string>& here = word_terms[static_cast<std::size_t>(k)];
            if (here.empty()) {
                none = true;
                break;
            }
            std::string any;
            for (const std::string& term : here) {
                if (!any.empty()) any += " OR ";
                append_fts_string(any, term);
            }
            if (!match.empty()) match += " AND ";
            match += "(" + any + ")";
        }
        if (none) continue;
        auto statement = connection.cached("SELECT rowid FROM " + part(k) + " WHERE " + part(k) + " MATCH ?1");
        if (!statement) return fail(statement.error());
        (*statement)->bind(1, match);
        for (;;) {
            auto row = (*statement)->step();
            if (!row) return fail(row.error());
            if (!*row) break;
            ids.push_back((*statement)->int64(0));
        }
    }
    auto gaps = connection.cached("SELECT id FROM clip_trigram_part_gaps");
    if (!gaps) return fail(gaps.error());
    for (;;) {
        auto row = (*gaps)->step();
        if (!row) return fail(row.error());
        if (!*row) break;
        ids.push_back((*gaps)->int64(0));
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

}  // namespace quill::store
