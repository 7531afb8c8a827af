#pragma once

#include <QPointer>

#include <memory>
#include <optional>

#include "core/timer.h"
#include "store/search.h"

#include "panel/qt/history_panel.h"

namespace quill::panel::qt {

// The record of an open panel: the window, its cards, the filters, the paste target.
struct HistoryPanel::Open {
    Open(store::Connection& store, platform::Applications* icons, Clock& clock, bool composited)
        : view(new PanelView(composited)), cards(store, icons), delegate(clock) {}

    // Owned here; handed to deleteLater on close, since the close may come from one of its
    // own key presses or clicks.
    QPointer<PanelView> view;
    CardModel cards;
    CardDelegate delegate;
    std::optional<std::int64_t> space_filter;
    std::string type_filter;
    bool sidebar_collapsed = false;
    std::vector<store::Space> spaces;
    std::vector<store::SourceApp> sources;
    std::optional<platform::AppWindow> target;
    // The rest of the list behind the first cards: the complete list asked of the thread
    // apart under this ticket, or else read a slice per turn of the event loop.
    std::optional<store::ClipSearch> listing;
    std::uint64_t awaited = 0;
    std::unique_ptr<Timer> list_more;
    // The card, or the place, to select once it comes in, when it was not among the first
    // cards.
    std::optional<std::int64_t> reselect;
    std::optional<std::size_t> reposition;
};

}  // namespace quill::panel::qt
