/*
 * Walks an import source once and works out, without saving, which clips it would bring in and
 * what each would cost. A converted item goes through prepare_clip for its thumbnail, hash and
 * cost, and plan_import then uses the hash to tell new content from repeats. A stop noticed while
 * going through the items is no failure: the plan gathered so far comes back marked as stopped.
 */
#include "imports/planning.h"

#include <set>

#include "clip/clip_builder.h"
#include "clip/payload_stream.h"

namespace quill::imports {

Result<Bytes> item_thumbnail(ConvertedItem& item, const std::filesystem::path& scratch, const Thumbnailer& thumbnailer,
                             const std::atomic<bool>* stop) {
    if (!item.has_pictures() || !thumbnailer) return Bytes{};
    auto file = item.pictures.front()->as_file(scratch, stop);
    if (!file) return fail(file.error());
    // A copy that cannot be made is an error, but a picture that does not decode only leaves the
    // clip without a thumbnail. file keeps any temporary copy on disk until the thumbnailer has
    // returned.
    return thumbnailer(file->path).value_or(Bytes{});
}

Result<std::optional<PreparedClip>> prepare_clip(ConvertedItem& item, const std::filesystem::path& scratch,
                                                 const Thumbnailer& thumbnailer, const std::atomic<bool>* stop) {
    // The thumbnail comes first because both builders below take its size.
    auto thumbnail = item_thumbnail(item, scratch, thumbnailer, stop);
    if (!thumbnail) return fail(thumbnail.error());
    PreparedClip prepared;
    prepared.thumbnail = std::move(*thumbnail);
    std::optional<std::string_view> title;
    if (!item.title.empty()) title = item.title;

    if (!item.has_pictures()) {
        auto built = clip::build_clip(item.content.content, title, prepared.thumbnail.size());
        if (!built) return fail(built.error());
        prepared.hash = built->hash;
        prepared.cost = built->cost;
        prepared.photo = built->kind == clip::kImageKind;
        return prepared;
    }
    auto built = clip::build_streamed_clip(item.content, title, prepared.thumbnail.size());
    if (!built) return fail(built.error());
    // The sink throws the bytes away, as only the hash is wanted at this point.
    auto hash = clip::stream_payload(item.content, [](std::span<const std::uint8_t>) -> Result<> { return {}; });
    if (!hash) return fail(hash.error());
    if (!*hash) return std::nullopt;
    prepared.hash = **hash;
    prepared.cost = built->cost;
    prepared.photo = built->kind == clip::kImageKind;
    return prepared;
}

Result<Plan> plan_import(ImportSource& source, const store::Preferences& preferences, Progress& progress,
                         const Thumbnailer& thumbnailer) {
    Plan plan;
    plan.rules = ConversionRules::from(preferences);
    std::set<store::ClipHash> seen;
    auto items = source.walk(plan.rules, &progress.stop);
    if (!items) return fail(items.error());
    for (;;) {
        auto converted = (*items)->next();
        // Must come before the general error check, or a requested stop would be returned as a
        // failure.
        if (!converted && converted.error().code() == clip::kStreamStopped) break;
        if (!converted) return fail(converted.error());
        if (!*converted) return plan;
        if (progress.stop.load()) break;

        if (auto* rejected = std::get_if<Rejection>(&**converted)) {
            ++(*rejected == Rejection::Privacy ? plan.privacy : plan.damaged);
        } else {
            auto& item = std::get<ConvertedItem>(**converted);
            auto prepared = prepare_clip(item, source.scratch_folder(), thumbnailer, &progress.stop);
            if (!prepared && prepared.error().code() == clip::kStreamStopped) break;
            if (!prepared) return fail(prepared.error());
            if (!*prepared) {
                ++plan.damaged;
            } else {
                // Recorded before the test for repeats, so those have a hash too. Content A, B, A
                // under three keys gives three hashes, two candidates and one repeat.
                plan.hashes[item.key] = (*prepared)->hash;
                if (seen.insert((*prepared)->hash).second) {
                    std::uint64_t pictures = 0;
                    for (const auto& streamed : item.content.streamed) pictures += streamed.length;
                    plan.candidates.push_back({.key = item.key,
                                               .hash = (*prepared)->hash,
                                               .cost = (*prepared)->cost,
                                               .size = clip::data_size(item.content),
                                               .photo = (*prepared)->photo,
                                               .picture_size = pictures,
                                               .time = item.time,
                                               .pinned = item.space.has_value()});
                } else {
                    ++plan.repeats;
                }
            }
        }
        // A break above skips this, so an item cut short by a stop is not counted.
        progress.processed.fetch_add(1);
    }
    // Only the breaks lead here; a walk that reaches its end has already returned with stopped
    // false.
    plan.stopped = true;
    return plan;
}

}  // namespace quill::imports
