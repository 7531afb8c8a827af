#include "imports/import_run.h"

#include <unordered_map>

#include "core/unicode.h"
#include "imports/texts.h"
#include "store/import_rows.h"
#include "store/preferences.h"
#include "store/records.h"
#include "store/save.h"
#include "store/size_limit.h"

namespace quill::imports {
namespace {

constexpr std::size_t kSpaceNameMaxBytes = 4096;
constexpr std::int64_t kFollowWithinMs = 24 * 3600 * 1000;

// A space name the history cannot hold is cut, as titles are, at a character boundary.
std::string_view fitting_name(std::string_view name) {
    if (name.size() <= kSpaceNameMaxBytes) return name;
    std::string_view cut = name.substr(0, kSpaceNameMaxBytes);
    while (!cut.empty() && (static_cast<unsigned char>(name[cut.size()]) & 0xC0) == 0x80) cut.remove_suffix(1);
    return unicode::trim(cut);
}

enum class Counted { Added, Duplicate, OverLimits, Privacy, Damaged };

void count(RunCounters& counters, Counted counted) {
    switch (counted) {
        case Counted::Added: ++counters.added; return;
        case Counted::Duplicate: ++counters.duplicates; return;
        case Counted::OverLimits: ++counters.over_limits; return;
        case Counted::Privacy: ++counters.privacy; return;
        case Counted::Damaged: ++counters.damaged; return;
    }
}

Counted counted_as(store::SaveStatus status) {
    switch (status) {
        case store::SaveStatus::Saved: return Counted::Added;
        case store::SaveStatus::Duplicate: return Counted::Duplicate;
        case store::SaveStatus::Limit: return Counted::OverLimits;
        case store::SaveStatus::Ignored: return Counted::Privacy;
        case store::SaveStatus::Changed: break;
    }
    return Counted::Damaged;
}

class Run {
public:
    Run(ImportSource& reader, store::Connection& history, const Plan& plan, Progress& progress,
        const Thumbnailer& thumbnailer, Clock& clock)
        : reader_(reader),
          history_(history),
          plan_(plan),
          progress_(progress),
          thumbnailer_(thumbnailer),
          clock_(clock) {}

    Result<RunResult> run() {
        RunResult result;
        if (auto mapped = map_spaces(result.counters); !mapped) return fail(mapped.error());
        auto preferences = store::load_preferences(history_);
        if (!preferences) return fail(preferences.error());
        rules_ = ConversionRules::from(*preferences);
        budget_ = store::item_limit_bytes(preferences->item_limit_mib);
        // Converted otherwise than while planning (the limits were raised since): the planned
        // hashes are not this content's.
        planned_ = rules_ == plan_.rules;

        auto items = reader_.walk(rules_, &progress_.stop);
        if (!items) return fail(items.error());
        for (;;) {
            auto next = (*items)->next();
            if (!next && next.error().code() == clip::kStreamStopped) break;
            if (!next) return fail(next.error());
            if (!*next) return result;
            if (progress_.stop.load()) break;
            auto counted = import(std::move(**next));
            if (!counted && counted.error().code() == clip::kStreamStopped) break;
            if (!counted) return fail(counted.error());
            count(result.counters, *counted);
            progress_.processed.fetch_add(1);
        }
        result.stopped = true;
        return result;
    }

private:
    // The history's spaces by their order; a name that matches an existing space joins it.
    Result<> map_spaces(RunCounters& counters) {
        for (const SourceSpace& space : reader_.spaces()) {
            std::string_view name = fitting_name(space.name);
            if (name.empty()) continue;
            auto joined = store::join_or_add_space(history_, name);
            if (!joined) return fail(joined.error());
            spaces_[space.key] = joined->id;
            if (joined->added) ++counters.spaces_added;
        }
        return {};
    }

    Result<Counted> import(Conversion converted) {
        if (auto* rejected = std::get_if<Rejection>(&converted))
            return *rejected == Rejection::Privacy ? Counted::Privacy : Counted::Damaged;
        ConvertedItem& item = std::get<ConvertedItem>(converted);

        std::optional<Bytes> thumbnail;
        store::ClipHash expected{};
        if (auto planned = plan_.hashes.find(item.key); planned_ && planned != plan_.hashes.end()) {
            expected = planned->second;
        } else {
            // Not convertible while planning (a file appeared since), or converted otherwise:
            // worked out now.
            auto prepared = prepare_clip(item, reader_.scratch_folder(), thumbnailer_, &progress_.stop);
            if (!prepared) return fail(prepared.error());
            if (!*prepared) return Counted::Damaged;
            expected = (*prepared)->hash;
            thumbnail = std::move((*prepared)->thumbnail);
            item.restart_sources(&progress_.stop);
        }

        auto stored_time = store::time_of_hash(history_, expected);
        if (!stored_time) return fail(stored_time.error());
        if (*stored_time) {
            follow_earlier_run(item, **stored_time);
            return Counted::Duplicate;
        }
        if (budget_ && clip::data_size(item.content) > *budget_) return Counted::OverLimits;

        if (!thumbnail) {
            auto made = item_thumbnail(item, reader_.scratch_folder(), thumbnailer_, &progress_.stop);
            if (!made) return fail(made.error());
            thumbnail = std::move(*made);
        }
        store::ImportDetails details{
            .time = item.time - shift_, .space = std::nullopt, .title = std::nullopt, .expected_hash = expected};
        if (item.space)
            if (auto found = spaces_.find(*item.space); found != spaces_.end()) details.space = found->second;
        if (!item.title.empty()) details.title = item.title;
        store::ClipSource source{item.application, item.bundle};
        auto outcome =
            item.has_pictures()
                ? store::save_streamed_import(history_, item.content, source, *thumbnail, clock_.now_ms(), details)
                : store::save_clip(history_, item.content.content, source, *thumbnail, clock_.now_ms(), details);
        if (!outcome) return fail(outcome.error());
        return counted_as(outcome->status);
    }

    // Made-up times end at the moment the history was opened, so a run that goes on from a
    // stopped one would date the rest newer than what that one stored. Two items in a row
    // stored exactly as far apart as their keys are that run's: the rest is dated after them.
    // Only a run of the last day is followed, so that what is new since an import long ago is
    // not dated back to it (and past the retention).
    void follow_earlier_run(const ConvertedItem& item, std::int64_t stored_time) {
        if (!reader_.times_made_up()) return;
        std::int64_t offset = item.time - stored_time;
        if (previous_key_ && *previous_key_ + 1 == item.key && previous_offset_ == offset && offset > shift_ &&
            offset <= kFollowWithinMs)
            shift_ = offset;
        previous_key_ = item.key;
        previous_offset_ = offset;
    }

    ImportSource& reader_;
    store::Connection& history_;
    const Plan& plan_;
    Progress& progress_;
    const Thumbnailer& thumbnailer_;
    Clock& clock_;
    ConversionRules rules_;
    std::optional<std::uint64_t> budget_;
    bool planned_ = true;
    std::unordered_map<std::int64_t, std::int64_t> spaces_;
    std::int64_t shift_ = 0;
    std::optional<std::int64_t> previous_key_;
    std::int64_t previous_offset_ = 0;
};

}  // namespace

Result<RunResult> run_import(ImportSource& reader, store::Connection& history, const Plan& plan, Progress& progress,
                             const Thumbnailer& thumbnailer, Clock& clock) {
    auto result = Run(reader, history, plan, progress, thumbnailer, clock).run();
    if (!result) return fail(Error(texts::kInterrupted, result.error()));
    return result;
}

}  // namespace quill::imports
