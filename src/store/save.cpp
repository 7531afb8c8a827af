#include "store/save.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>

#include "clip/clip_builder.h"
#include "clip/payload.h"
#include "clip/privacy.h"
#include "core/unicode.h"
#include "store/history_totals.h"
#include "store/limits.h"
#include "store/preferences.h"
#include "store/records.h"
#include "store/search_index.h"
#include "store/size_limit.h"

namespace quill::store {
namespace {

// Adds up the raw bytes of every representation of every item. The thumbnail and the encoded
// payload's own size play no part in this measure.
std::uint64_t data_size(const ClipContent& content) {
    std::uint64_t size = 0;
    for (const auto& item : content)
        for (const auto& representation : item.representations) size += representation.data.size();
    return size;
}

bool over_item_limit(std::uint64_t size, std::uint64_t item_limit_mib) {
    auto limit = item_limit_bytes(item_limit_mib);
    // Without a limit nothing is over it, and a clip of exactly the limit still passes.
    return limit && size > *limit;
}

// Imports are checked against the limits instead of being pruned after each insert.
Result<bool> import_fits(Connection& connection, const Preferences& preferences, const ImportDetails& import,
                         std::int64_t now_ms) {
    // An import with a space is exempt from retention, and 0 days turns retention off. An item
    // timed exactly at the cutoff is still accepted.
    if (!import.space && preferences.retention_days != 0 &&
        import.time < retention_cutoff(now_ms, preferences.retention_days))
        return false;
    if (preferences.clip_limit != 0) {
        auto totals = read_history_totals(connection);
        if (!totals) return fail(totals.error());
        // The new row is already inserted when this runs, so the count includes it. With a limit
        // of 1000, an import into 999 clips makes 1000 and passes; into 1000 clips it makes 1001
        // and is refused.
        if (static_cast<std::uint64_t>(totals->clips) > preferences.clip_limit) return false;
    }
    if (auto limit = size_limit_bytes(preferences)) {
        auto cost = total_cost(connection);
        if (!cost) return fail(cost.error());
        // The growth is 0 because the total already includes the new clip's cost. A negative total
        // is raised to 0 first, as the cast to unsigned would turn -1 into an enormous size.
        if (!fits_size_limit(static_cast<std::uint64_t>(std::max<std::int64_t>(*cost, 0)), 0, limit)) return false;
    }
    return true;
}

// A capture that cannot fit beside the pinned clips would, once pruned, take every older
// unpinned clip with it (the running total passes the cap at the newest clip). Such a copy
// is refused before anything is written; a pinned clip of the same content is never pruned.
Result<bool> capture_fits(Connection& connection, const Preferences& preferences, const clip::BuiltClip& built) {
    auto limit = size_limit_bytes(preferences);
    if (!limit) return true;
    auto pinned_copy = connection.cached("SELECT 1 FROM clips WHERE hash = ?1 AND space IS NOT NULL");
    if (!pinned_copy) return fail(pinned_copy.error());
    (*pinned_copy)->bind_blob(1, built.hash);
    auto found = (*pinned_copy)->step();
    if (!found) return fail(found.error());
    if (*found) return true;
    auto pinned = pinned_usage(connection);
    if (!pinned) return fail(pinned.error());
    // The first test keeps the subtraction from going below zero, and subtracting instead of
    // adding avoids an overflowing sum. With a limit of 100 and 70 pinned, a cost of 30 fits and
    // 31 does not; with 120 pinned, nothing fits.
    return pinned->cost <= *limit && built.cost <= *limit - pinned->cost;
}

// Writes the payload encoding straight from the content into the row, in blocks, so that a
// large copy is not held a second time as its encoding (and a third time as SQLite's copy).
class ContentPayloadWriter final : public PayloadWriter {
public:
    // With `releasable`, the same content, which release_source() then empties.
    explicit ContentPayloadWriter(const ClipContent& content, ClipContent* releasable = nullptr)
        : content_(content), releasable_(releasable), size_(clip::encoded_payload_size(content)) {}

    std::uint64_t size() const override { return size_; }
    bool releases_source() const override { return releasable_ != nullptr; }
    void release_source() override {
        if (releasable_) ClipContent().swap(*releasable_);
    }

    Result<bool> write(Connection& connection, std::int64_t id, std::span<const std::uint8_t> thumbnail) override {
        if (!thumbnail.empty()) {
            if (auto written = write_column(connection, "thumb", id, [&](auto&& put) { put(thumbnail); }); !written)
                return fail(written.error());
        }
        auto written = write_column(connection, "payload", id, [&](auto&& put) {
            clip::encode_payload_pieces(content_, [&](std::span<const std::uint8_t> piece) { put(piece); });
        });
        if (!written) return fail(written.error());
        return true;
    }

private:
    static constexpr std::size_t kBlock = 65'536;

    template <class Feed>
    static Result<> write_column(Connection& connection, const char* column, std::int64_t id, Feed feed) {
        sqlite3_blob* blob = nullptr;
        int rc = sqlite3_blob_open(connection.handle(), "main", "content", column, id, 1, &blob);
        if (rc != SQLITE_OK) {
            sqlite3_blob_close(blob);
            return fail(connection.error_from(rc));
        }
        std::unique_ptr<sqlite3_blob, decltype(&sqlite3_blob_close)> owned(blob, &sqlite3_blob_close);
        Bytes block;
        block.reserve(kBlock);
        std::int64_t offset = 0;
        int failure = SQLITE_OK;
        auto flush = [&](std::span<const std::uint8_t> data) {
            if (failure != SQLITE_OK || data.empty()) return;
            failure = sqlite3_blob_write(blob, data.data(), static_cast<int>(data.size()), static_cast<int>(offset));
            offset += static_cast<std::int64_t>(data.size());
        };
        feed([&](std::span<const std::uint8_t> piece) {
            // Small pieces (counts, type names) are gathered; large data goes as it lies.
            if (piece.size() >= kBlock) {
                flush(block);
                block.clear();
                for (std::size_t at = 0; at < piece.size(); at += kBlock)
                    flush(piece.subspan(at, std::min(kBlock, piece.size() - at)));
                return;
            }
            if (block.size() + piece.size() > kBlock) {
                flush(block);
                block.clear();
            }
            block.insert(block.end(), piece.begin(), piece.end());
        });
        flush(block);
        if (failure != SQLITE_OK) return fail(connection.error_from(failure));
        return {};
    }

    const ClipContent& content_;
    ClipContent* releasable_;
    std::uint64_t size_;
};

// Below this a search text goes into the row with the rest: a second write of the row costs
// more than holding the text beside the copy a moment longer.
constexpr std::size_t kSearchTextLaterBytes = std::size_t{1} << 20;

}  // namespace

Result<SaveOutcome> save_clip(Connection& connection, const ClipContent& content, ClipSource source,
                              std::span<const std::uint8_t> thumbnail, std::int64_t now_ms,
                              const std::optional<ImportDetails>& import) {
    std::optional<std::string_view> caller_title;
    if (import && import->title) caller_title = *import->title;
    auto built = clip::build_clip_unencoded(content, caller_title, thumbnail.size());
    if (!built) return fail(built.error());
    if (import && built->hash != import->expected_hash) return SaveOutcome::not_saved(SaveStatus::Changed);
    ContentPayloadWriter writer(content);
    return save_built_clip(connection, *built, data_size(content), source, thumbnail, now_ms, import, &writer);
}

Result<SaveOutcome> save_clip_releasing(Connection& connection, ClipContent& content, ClipSource source,
                                        std::span<const std::uint8_t> thumbnail, std::int64_t now_ms) {
    auto built = clip::build_clip_unencoded(content, std::nullopt, thumbnail.size());
    if (!built) return fail(built.error());
    ContentPayloadWriter writer(content, &content);
    return save_built_clip(connection, *built, data_size(content), source, thumbnail, now_ms, std::nullopt, &writer);
}

Result<SaveOutcome> save_built_clip(Connection& connection, const clip::BuiltClip& built, std::uint64_t data_size,
                                    ClipSource source, std::span<const std::uint8_t> thumbnail, std::int64_t now_ms,
                                    const std::optional<ImportDetails>& import, PayloadWriter* payload) {
    bool capture = !import;
    std::uint64_t payload_size = payload ? payload->size() : built.payload.size();

    auto transaction = Transaction::begin(connection);
    if (!transaction) return fail(transaction.error());
    // Loaded inside the transaction, so a settings change cannot come between the checks.
    auto preferences = load_preferences(connection);
    if (!preferences) return fail(preferences.error());
    if (capture && preferences->recording_paused) return SaveOutcome::not_saved(SaveStatus::Ignored);
    if (clip::is_ignored_app(preferences->ignored_apps, source.bundle))
        return SaveOutcome::not_saved(SaveStatus::Ignored);
    if (over_item_limit(data_size, preferences->item_limit_mib)) return SaveOutcome::not_saved(SaveStatus::Limit);
    // A payload or a text SQLite cannot hold is over a limit too, not a failure of the history.
    auto longest = static_cast<std::uint64_t>(connection.max_value_length());
    if (payload_size > longest || built.search.size() > copy_budget_bytes(0, connection))
        return SaveOutcome::not_saved(SaveStatus::Limit);
    if (capture) {
        auto fits = capture_fits(connection, *preferences, built);
        if (!fits) return fail(fits.error());
        if (!*fits) return SaveOutcome::not_saved(SaveStatus::Limit);
    }

    std::string folded_title = unicode::lower(built.title);
    std::string source_search = unicode::lower(source.name);
    source_search += ' ';
    source_search += unicode::lower(source.bundle);
    std::int64_t time = capture ? now_ms : import->time;

    // A capture of content already in the history moves that clip to the top; a title is
    // only ever filled in, never replaced. An import of such content changes nothing.
    auto upsert = connection.cached(R"sql(
        INSERT INTO clips (hash, kind, preview, search, title, folded_title, source, bundle, source_search,
                           time, space, bytes, cost, preview_pending, web_host)
        VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)
        ON CONFLICT (hash) DO UPDATE SET
            time = excluded.time,
            source = excluded.source,
            bundle = excluded.bundle,
            source_search = excluded.source_search,
            preview_pending = excluded.preview_pending,
            cost = CASE WHEN clips.title = '' THEN clips.cost + ?16 ELSE clips.cost END,
            title = CASE WHEN clips.title = '' THEN excluded.title ELSE clips.title END,
            folded_title = CASE WHEN clips.title = '' THEN excluded.folded_title ELSE clips.folded_title END
        WHERE ?17
        RETURNING id)sql");
    if (!upsert) return fail(upsert.error());
    // A new clip's text goes into the search index from our strings, not through the trigger
    // (which would have SQLite copy a long text twice more); content already stored takes the
    // update, whose trigger stays.
    auto known = hash_exists(connection, built.hash);
    if (!known) return fail(known.error());
    // A long search text of a new clip whose copy goes once it is stored follows the payload:
    // the copy, its search text and the row SQLite builds of that text are never held at once.
    bool text_later =
        !*known && payload != nullptr && payload->releases_source() && built.search.size() >= kSearchTextLaterBytes;
    auto& s = **upsert;
    s.bind_blob(1, built.hash)
        .bind(2, built.kind)
        .bind(3, built.preview)
        .bind_unowned(4, text_later ? std::string_view() : std::string_view(built.search))
        .bind(5, built.title)
        .bind(6, folded_title)
        .bind(7, source.name)
        .bind(8, source.bundle)
        .bind(9, source_search)
        .bind(10, time)
        .bind(11, import ? import->space : std::nullopt)
        .bind(12, static_cast<std::int64_t>(payload_size))
        .bind(13, static_cast<std::int64_t>(built.cost))
        .bind(14, built.kind == clip::kFileKind ? 1 : 0)
        .bind(15, built.web_host)
        .bind(16, static_cast<std::int64_t>(built.title.size() + folded_title.size()))
        .bind(17, capture ? 1 : 0);
    std::optional<std::int64_t> held;
    if (!*known) {
        auto hold = hold_insert_indexing(connection);
        if (!hold) return fail(hold.error());
        held = *hold;
    }
    auto row = s.step();
    if (!row) return fail(row.error());
    if (!*row) return SaveOutcome::not_saved(SaveStatus::Duplicate);
    std::int64_t id = s.int64(0);
    // RETURNING rows are produced before the statement completes; finish it now.
    if (auto done = s.run(); !done) return fail(done.error());
    auto index = [&]() -> Result<> {
        return held ? index_new_clip(connection, *held, id, built.search, folded_title, source_search) : Result<>{};
    };
    // Measured: a small save is quicker with its text indexed right after its row than after
    // its content row.
    if (!text_later) {
        if (auto indexed = index(); !indexed) return fail(indexed.error());
    }

    if (import) {
        auto fits = import_fits(connection, *preferences, *import, now_ms);
        if (!fits) return fail(fits.error());
        if (!*fits) return SaveOutcome::not_saved(SaveStatus::Limit);
    }

    // A capture of content already stored keeps its content row.
    bool stored = false;
    if (payload && capture) {
        auto exists = content_exists(connection, id);
        if (!exists) return fail(exists.error());
        stored = *exists;
    }
    if (payload && !stored) {
        auto content_row =
            connection.cached("INSERT INTO content (id, payload, thumb) VALUES (?1, zeroblob(?2), zeroblob(?3))");
        if (!content_row) return fail(content_row.error());
        (*content_row)
            ->bind(1, id)
            .bind(2, static_cast<std::int64_t>(payload_size))
            .bind(3, static_cast<std::int64_t>(thumbnail.size()));
        if (auto done = (*content_row)->run(); !done) return fail(done.error());
        auto written = payload->write(connection, id, thumbnail);
        if (!written) return fail(written.error());
        if (!*written) return SaveOutcome::not_saved(SaveStatus::Changed);
    } else if (!payload) {
        auto content_row = connection.cached(
            "INSERT INTO content (id, payload, thumb) VALUES (?1, ?2, ?3) ON CONFLICT (id) DO NOTHING");
        if (!content_row) return fail(content_row.error());
        (*content_row)->bind(1, id).bind_blob(2, built.payload).bind_blob(3, thumbnail);
        if (auto done = (*content_row)->run(); !done) return fail(done.error());
    }
    if (text_later) {
        payload->release_source();
        // The insert trigger is still held, and so the update's: the text is indexed after it.
        auto text = connection.cached("UPDATE clips SET search = ?1 WHERE id = ?2");
        if (!text) return fail(text.error());
        (*text)->bind_unowned(1, built.search).bind(2, id);
        if (auto done = (*text)->run(); !done) return fail(done.error());
        if (auto indexed = index(); !indexed) return fail(indexed.error());
    }

    if (capture) {
        if (auto pruned = prune(connection, *preferences, time); !pruned) return fail(pruned.error());
    }
    auto kept = clip_exists(connection, id);
    if (!kept) return fail(kept.error());
    if (!capture) {
        if (auto committed = transaction->commit(); !committed) return fail(committed.error());
        return *kept ? SaveOutcome::saved(id) : SaveOutcome::not_saved(SaveStatus::Limit);
    }
    // A capture is stored first: merging the search index's part a pruned (or re-copied) clip
    // left costs more than the save itself in a large history, so it follows in a transaction
    // of its own, before the save returns. Should that fail, the part stays marked and the
    // next write transaction (or the next open) merges it.
    if (auto committed = transaction->commit_deferring_work(); !committed) return fail(committed.error());
    (void)finish_deferred_work(connection, removed_trigrams_pending);
    return *kept ? SaveOutcome::saved(id) : SaveOutcome::not_saved(SaveStatus::Limit);
}

}  // namespace quill::store
