#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/clock.h"
#include "core/error.h"
#include "store/background_search.h"
#include "store/search.h"

namespace quill::panel {

// How a new list treats the card selected in the old one.
enum class ListingStart {
    // The first card, the strip scrolled to its start.
    FromStart,
    // The same clip, wherever it is now; the first card when it is gone.
    KeepingSelection,
    // The same place in the list.
    KeepingPosition,
};

// Told before and after every change of the rows, as an item model must be.
class ListingRows {
public:
    virtual ~ListingRows() = default;
    virtual void replacing_rows() = 0;
    virtual void rows_replaced() = 0;
    virtual void appending_rows(std::size_t first, std::size_t count) = 0;
    virtual void rows_appended() = 0;
};

// What the strip does after a step of the listing.
struct ListingStep {
    // The card to select now; none leaves the selection as it is.
    std::optional<std::size_t> select;
    bool scroll_to_start = false;
    // Nothing changed: the answer was for an older list, or none came yet.
    bool unchanged = false;
    // Rows came in only behind the old ones and the selection stayed: the cards already
    // built can stay too.
    bool only_appended = false;
    // The rest is read a slice at a time: call more() on a later turn of the event loop.
    bool more_later = false;
};

// The panel's list of cards: the first cards at once, the rest streamed in behind them (the
// complete list from a thread apart, or slices of the same search), and the selected clip or
// place kept across a reload until it comes in. The selection itself is the view's; the
// listing is told where it is and answers where it goes.
class CardListing {
public:
    // The cards read before a keystroke's answer is drawn: more than a strip as wide as an 8K
    // screen shows, and every quick pick.
    static constexpr std::size_t kFirstCards = 40;
    // The longest the first cards hold up a keystroke: a rare short word has to be looked for
    // in every clip, and the cards then come in as they are found.
    static constexpr std::chrono::milliseconds kFirstCardsTime{10};
    // The longest a slice of the rest holds up the event loop, so typing stays ahead of it.
    static constexpr std::chrono::milliseconds kSliceTime{4};

    // `apart` reads the complete list on its own thread; without it (or when it cannot open
    // the history) the rest comes in slices.
    CardListing(Clock& clock, store::BackgroundSearch* apart) : clock_(clock), apart_(apart) {}

    void set_rows(ListingRows* rows) { rows_ = rows; }

    // A new list for `request`; `selected` is the card selected in the old one.
    Result<ListingStep> start(store::Connection& store, store::SearchRequest request, ListingStart how,
                              std::size_t selected);
    // Takes what the thread apart answered, or reads the next slice; `selected` is the card
    // selected now.
    Result<ListingStep> more(store::Connection& store, std::size_t selected);
    // The user chose a card: that wins over one still to come in.
    void chosen();
    // Lets go of the list and the search (the panel closed); answers still to come are
    // dropped.
    void clear();

    const std::vector<std::int64_t>& clips() const { return clips_; }
    std::optional<std::int64_t> clip_at(std::size_t index) const;
    // False while the list is still being read behind its first cards.
    bool complete() const { return !search_ && awaited_ == 0; }

private:
    void replace(std::vector<std::int64_t> clips);
    void append(std::span<const std::int64_t> more);
    Result<ListingStep> show_complete(std::vector<std::int64_t> clips, std::size_t selected);
    // After rows from `first_new` on came in.
    ListingStep came_in(std::size_t first_new);

    Clock& clock_;
    store::BackgroundSearch* apart_;
    ListingRows* rows_ = nullptr;
    std::vector<std::int64_t> clips_;
    std::optional<store::ClipSearch> search_;
    // The ticket of the complete list asked of the thread apart; 0 when none is awaited.
    std::uint64_t awaited_ = 0;
    std::uint64_t tickets_ = 0;
    // The card, or the place, to select once it comes in, when it was not among the first.
    std::optional<std::int64_t> reselect_;
    std::optional<std::size_t> reposition_;
};

}  // namespace quill::panel
