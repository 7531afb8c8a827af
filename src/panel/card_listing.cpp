#include "panel/card_listing.h"

#include <algorithm>

namespace quill::panel {

void CardListing::replace(std::vector<std::int64_t> clips) {
    if (rows_ != nullptr) rows_->replacing_rows();
    clips_ = std::move(clips);
    if (rows_ != nullptr) rows_->rows_replaced();
}

void CardListing::append(std::span<const std::int64_t> more) {
    if (more.empty()) return;
    if (rows_ != nullptr) rows_->appending_rows(clips_.size(), more.size());
    clips_.insert(clips_.end(), more.begin(), more.end());
    if (rows_ != nullptr) rows_->rows_appended();
}

std::optional<std::int64_t> CardListing::clip_at(std::size_t index) const {
    if (index >= clips_.size()) return std::nullopt;
    return clips_[index];
}

void CardListing::chosen() {
    reselect_.reset();
    reposition_.reset();
}

void CardListing::clear() {
    search_.reset();
    awaited_ = 0;
    chosen();
    replace({});
    clips_.shrink_to_fit();
}

Result<ListingStep> CardListing::start(store::Connection& store, store::SearchRequest request, ListingStart how,
                                       std::size_t selected) {
    std::optional<std::int64_t> kept = how == ListingStart::KeepingSelection ? clip_at(selected) : std::nullopt;
    search_.reset();
    awaited_ = 0;
    chosen();

    auto started = clock_.monotonic();
    auto search = store::ClipSearch::start(store, request);
    if (!search) return fail(search.error());
    std::size_t wanted = how == ListingStart::KeepingPosition ? std::max(kFirstCards, selected + 1) : kFirstCards;
    std::vector<std::int64_t> clips;
    std::optional<std::size_t> found;
    // Read on until the first cards are there (and the kept one, which may lie further back),
    // or for as long as a keystroke may wait.
    while (!search->done() && (clips.size() < wanted || (kept && !found)) &&
           clock_.monotonic() - started < kFirstCardsTime) {
        auto part = search->next_part(store);
        if (!part) return fail(part.error());
        std::size_t looked = clips.size();
        clips.insert(clips.end(), part->begin(), part->end());
        if (kept && !found)
            if (auto at = std::find(clips.begin() + static_cast<std::ptrdiff_t>(looked), clips.end(), *kept);
                at != clips.end())
                found = static_cast<std::size_t>(at - clips.begin());
    }
    ListingStep step;
    step.scroll_to_start = how == ListingStart::FromStart;
    std::size_t place = 0;
    if (how == ListingStart::KeepingPosition) {
        place = selected;
        if (clips.size() <= selected && !search->done()) reposition_ = selected;
    } else if (found) {
        place = *found;
    } else if (kept && !search->done()) {
        // Until the kept card comes in, the selection stays where it was.
        place = selected;
        reselect_ = kept;
    }
    replace(std::move(clips));
    // A capture committed meanwhile is seen by the tick, which reloads again.
    if (!search->done()) {
        search_ = std::move(*search);
        std::uint64_t ticket = ++tickets_;
        if (apart_ != nullptr && apart_->ask(store, ticket, std::move(request)))
            awaited_ = ticket;
        else
            step.more_later = true;
    }
    step.select = place;
    return step;
}

Result<ListingStep> CardListing::more(store::Connection& store, std::size_t selected) {
    if (awaited_ != 0) {
        // An answer to an earlier search, or none yet, leaves the list as it is.
        auto answer = apart_->take();
        if (!answer || answer->ticket != awaited_) return ListingStep{.unchanged = true};
        awaited_ = 0;
        if (answer->ids) {
            search_.reset();
            return show_complete(std::move(*answer->ids), selected);
        }
        // The second connection could not read: this one goes on, a slice at a time.
        return ListingStep{.unchanged = true, .more_later = true};
    }
    if (!search_) {
        // Answers to a list that has gone.
        if (apart_ != nullptr) (void)apart_->take();
        return ListingStep{.unchanged = true};
    }
    auto started = clock_.monotonic();
    std::vector<std::int64_t> more;
    do {
        auto part = search_->next_part(store);
        if (!part) {
            search_.reset();
            return fail(part.error());
        }
        more.insert(more.end(), part->begin(), part->end());
    } while (!search_->done() && clock_.monotonic() - started < kSliceTime);
    bool later = !search_->done();
    if (!later) search_.reset();
    std::size_t shown = clips_.size();
    append(more);
    ListingStep step = came_in(shown);
    step.more_later = later;
    return step;
}

Result<ListingStep> CardListing::show_complete(std::vector<std::int64_t> clips, std::size_t selected) {
    if (clips.size() >= clips_.size() && std::equal(clips_.begin(), clips_.end(), clips.begin())) {
        std::size_t first_new = clips_.size();
        append(std::span(clips).subspan(first_new));
        return came_in(first_new);
    }
    // A copy came or went between the two reads: the complete list is the newer one.
    if (!reselect_ && !reposition_) reselect_ = clip_at(selected);
    replace(std::move(clips));
    return came_in(0);
}

ListingStep CardListing::came_in(std::size_t first_new) {
    ListingStep step;
    if (reposition_ && (clips_.size() > *reposition_ || complete())) {
        step.select = *reposition_;
        reposition_.reset();
    }
    if (reselect_) {
        auto found = std::find(clips_.begin() + static_cast<std::ptrdiff_t>(std::min(first_new, clips_.size())),
                               clips_.end(), *reselect_);
        if (found != clips_.end()) {
            step.select = static_cast<std::size_t>(found - clips_.begin());
            reselect_.reset();
        } else if (complete()) {
            // Gone from the list: back to the first card, as when it goes in a reload.
            step.select = 0;
            reselect_.reset();
        }
    }
    step.only_appended = first_new != 0 && !step.select;
    return step;
}

}  // namespace quill::panel
