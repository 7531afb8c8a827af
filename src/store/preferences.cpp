/*
 * Turns the history settings into two stored rows and back, and applies a change to them in one
 * transaction. The blob is written field by field and read back in the same order through a
 * cursor, and decoding ends at the first error. The per-clip limit is laid over the decoded result
 * from its own row. Loading and saving share one validity check. A change is validated, compared
 * with the pinned clips, written and then followed by pruning; the caller commits the transaction
 * it gets back.
 */
#include "store/preferences.h"

#include <algorithm>
#include <limits>

#include "clip/payload.h"
#include "core/unicode.h"
#include "store/limits.h"
#include "store/size_limit.h"
#include "store/state.h"

namespace quill::store {
namespace {

constexpr TextPair kInvalidSettings{"Invalid settings.", "Некоректні налаштування."};
constexpr TextPair kCheckLimits{"Check the history limits and list of ignored apps.",
                                "Перевірте ліміти історії та список винятків."};
constexpr TextPair kPinnedExceed{"Pinned clips exceed the limit. Increase it or free up space.",
                                 "Закріплені записи перевищують ліміт. Збільште його або звільніть простір."};
constexpr TextPair kItemLimitTooLarge{"The per-clip limit is too large.", "Надто велике значення ліміту картки."};

// Equals the initial value of item_limit_mib in Preferences; if they differed, a decoded blob and
// an empty history would start from different per-clip limits.
constexpr std::uint64_t kDefaultItemLimitMib = 8;

// Why a blob did not decode; the user sees only "Invalid settings.".
Error damaged(std::string why) { return Error(Text(kInvalidSettings), Error::plain(std::move(why))); }

// The methods share pos_, so they must be called in the order in which the encoder wrote the
// fields.
class BlobReader {
public:
    explicit BlobReader(std::span<const std::uint8_t> data) : data_(data) {}

    Result<std::uint64_t> varint() {
        std::uint64_t value = 0;
        switch (clip::read_varint(data_, pos_, value)) {
            case clip::VarintStatus::Ok: return value;
            case clip::VarintStatus::Truncated: return fail(damaged("the settings data is truncated"));
            case clip::VarintStatus::Overlong: break;
        }
        return fail(damaged("the settings data has an over-long number"));
    }

    Result<bool> flag() {
        if (pos_ >= data_.size()) return fail(damaged("the settings data is truncated"));
        std::uint8_t byte = data_[pos_++];
        // The encoder writes only 0 or 1, so a 2 is taken as damage rather than as true.
        if (byte > 1) return fail(damaged("the settings data has an invalid switch value"));
        return byte == 1;
    }

    Result<std::string> text(std::uint64_t length) {
        // Compares with the bytes left instead of adding to pos_, so a huge length cannot wrap
        // round. With 10 bytes and pos_ at 4, a length of 6 passes and 7 fails. Passing also means
        // the casts below lose nothing.
        if (length > data_.size() - pos_) return fail(damaged("the settings data is truncated"));
        std::string out(reinterpret_cast<const char*>(data_.data() + pos_), static_cast<std::size_t>(length));
        pos_ += static_cast<std::size_t>(length);
        if (!unicode::valid_utf8(out)) return fail(damaged("the ignored apps are not UTF-8 text"));
        return out;
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

// A history under 8 MiB could not hold one clip of the default per-clip limit.
bool history_limit_invalid(std::uint64_t mib) { return mib >= 1 && mib < kSmallestHistoryLimitMib; }

// Pinned clips are never pruned, so limits below what they already use could never be met.
Result<> check_pinned_clips(Connection& connection, const Preferences& preferences) {
    auto pinned = pinned_usage(connection);
    if (!pinned) return fail(pinned.error());
    // Equality passes: with 10 pinned clips a limit of 10 is accepted and 9 refused, while 0 means
    // no limit and skips the comparison.
    if (preferences.clip_limit != 0 && preferences.clip_limit < pinned->clips) return fail(kPinnedExceed);
    if (!fits_size_limit(pinned->cost, 0, size_limit_bytes(preferences))) return fail(kPinnedExceed);
    return {};
}

}  // namespace

bool settings_valid(const Preferences& preferences) {
    return !history_limit_invalid(preferences.history_limit_mib) &&
           preferences.ignored_apps.size() <= kIgnoredAppsMaxBytes && unicode::valid_utf8(preferences.ignored_apps);
}

// The blob carries no field names or version, so the order of these writes is the format. Swapping
// two fields of the same kind would silently exchange settings in records already stored.
Bytes encode_preferences(const Preferences& preferences) {
    Bytes out;
    out.reserve(20 + preferences.ignored_apps.size());
    clip::append_varint(out, preferences.clip_limit);
    clip::append_varint(out, preferences.history_limit_mib);
    clip::append_varint(out, preferences.retention_days);
    out.push_back(preferences.copy_only ? 1 : 0);
    out.push_back(preferences.recording_paused ? 1 : 0);
    out.push_back(preferences.panel_at_bottom ? 1 : 0);
    out.push_back(preferences.recognize_new_images ? 1 : 0);
    clip::append_varint(out, preferences.ignored_apps.size());
    out.insert(out.end(), preferences.ignored_apps.begin(), preferences.ignored_apps.end());
    return out;
}

Result<Preferences> decode_preferences(std::span<const std::uint8_t> blob) {
    BlobReader reader(blob);
    Preferences preferences;
    for (std::uint64_t* field :
         {&preferences.clip_limit, &preferences.history_limit_mib, &preferences.retention_days}) {
        auto value = reader.varint();
        if (!value) return fail(value.error());
        *field = *value;
    }
    for (bool* field : {&preferences.copy_only, &preferences.recording_paused, &preferences.panel_at_bottom,
                        &preferences.recognize_new_images}) {
        auto value = reader.flag();
        if (!value) return fail(value.error());
        *field = *value;
    }
    auto length = reader.varint();
    if (!length) return fail(length.error());
    auto apps = reader.text(*length);
    if (!apps) return fail(apps.error());
    preferences.ignored_apps = std::move(*apps);
    // The blob has no per-clip limit; load_preferences replaces this value when the item_limit row
    // exists.
    preferences.item_limit_mib = kDefaultItemLimitMib;
    return preferences;
}

Result<Preferences> load_preferences(Connection& connection) {
    // Two scalar subqueries give exactly one row even when both tables are empty. A missing record
    // shows as NULL in its column, so either can be absent without the other.
    auto statement = connection.cached(
        "SELECT (SELECT data FROM preferences WHERE id = 1), (SELECT mib FROM item_limit WHERE id = 1)");
    if (!statement) return fail(statement.error());
    auto& s = **statement;
    auto row = s.step();
    if (!row) return fail(row.error());

    Preferences preferences;
    if (!s.is_null(0)) {
        auto decoded = decode_preferences(s.blob(0));
        if (!decoded) return fail(decoded.error());
        preferences = std::move(*decoded);
    }
    // The column's check keeps the stored value non-negative.
    if (!s.is_null(1)) preferences.item_limit_mib = static_cast<std::uint64_t>(std::max<std::int64_t>(s.int64(1), 0));
    // Decoding checks only the form: a well-formed blob with a history limit of 5 MiB gets this
    // far and is refused here.
    if (!settings_valid(preferences)) return fail(kInvalidSettings);
    return preferences;
}

void adopt_current_ignored_apps_default(Connection& connection) {
    // Folds every reason to leave the record alone into nullopt: no row, a failed read, a damaged
    // blob or a different list.
    auto stored = [&]() -> std::optional<Preferences> {
        auto statement = connection.cached("SELECT data FROM preferences WHERE id = 1");
        if (!statement || !(*statement)->step().value_or(false) || (*statement)->is_null(0)) return std::nullopt;
        auto decoded = decode_preferences((*statement)->blob(0));
        if (!decoded || decoded->ignored_apps != clip::kEarlierDefaultIgnoredApps) return std::nullopt;
        return std::move(*decoded);
    };
    // Most opens find a list that needs nothing, and take no write lock to see it.
    if (!stored()) return;
    auto transaction = Transaction::begin(connection);
    if (!transaction) return;
    // Read again under the transaction, because the settings may have changed since the first look
    // and writing back that older copy would undo the change.
    auto preferences = stored();
    if (!preferences) return;
    preferences->ignored_apps = std::string(clip::kDefaultIgnoredApps);
    // Only the blob: the per-clip limit lives in a row of its own.
    auto blob = connection.cached("INSERT OR REPLACE INTO preferences (id, data) VALUES (1, ?1)");
    if (!blob) return;
    (*blob)->bind_blob(1, encode_preferences(*preferences));
    if (!(*blob)->run()) return;
    (void)transaction->commit();
}

Result<> save_preferences(Connection& connection, const Preferences& preferences) {
    // Checked before anything is written, so a refused value never leaves half a record,
    // and nothing is stored that loading would refuse.
    if (!settings_valid(preferences)) return fail(kCheckLimits);
    // SQLite integers are signed 64-bit, so a value of 2^63 or more would turn negative in the
    // cast below.
    if (preferences.item_limit_mib > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return fail(kItemLimitTooLarge);

    auto blob = connection.cached("INSERT OR REPLACE INTO preferences (id, data) VALUES (1, ?1)");
    if (!blob) return fail(blob.error());
    (*blob)->bind_blob(1, encode_preferences(preferences));
    if (auto done = (*blob)->run(); !done) return fail(done.error());

    // A failure from here on leaves the blob already replaced; only dropping the caller's
    // transaction takes that back.
    auto item_limit = connection.cached("INSERT OR REPLACE INTO item_limit (id, mib) VALUES (1, ?1)");
    if (!item_limit) return fail(item_limit.error());
    (*item_limit)->bind(1, static_cast<std::int64_t>(preferences.item_limit_mib));
    return (*item_limit)->run();
}

Result<Transaction> save_settings(Connection& connection, const Preferences& preferences,
                                  std::optional<std::string_view> history_shortcut, Clock& clock) {
    if (!settings_valid(preferences)) return fail(kCheckLimits);

    auto transaction = Transaction::begin(connection);
    if (!transaction) return fail(transaction.error());
    // Checked inside the transaction, so the pinned clips cannot grow between this comparison and
    // the pruning.
    if (auto checked = check_pinned_clips(connection, preferences); !checked) return fail(checked.error());
    if (auto saved = save_preferences(connection, preferences); !saved) return fail(saved.error());
    // An absent shortcut leaves the stored binding alone; one that is present but empty is still
    // passed on to be written.
    if (history_shortcut) {
        if (auto written = write_shortcut_binding(connection, *history_shortcut); !written)
            return fail(written.error());
    }
    if (auto pruned = prune(connection, preferences, clock.now_ms()); !pruned) return fail(pruned.error());
    // Nothing lasts until the caller commits. The error returns after begin drop the transaction
    // instead, which undoes the rows written so far.
    return std::move(*transaction);
}

}  // namespace quill::store
