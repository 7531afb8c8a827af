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
    Open(store::Connection& store, platform::Applications* icons, const panel::CardListing& listing, Clock& clock,
         bool composited)
        : view(new PanelView(composited)), cards(store, icons, listing), delegate(clock) {}

    // Owned here; handed to deleteLater on close, since the close may come from one of its
    // own key presses or clicks.
    QPointer<PanelView> view;
    CardModel cards;
    CardDelegate delegate;
    std::optional<std::int64_t> space_filter;
    std::string type_filter;
    // What the search field said when it last changed.
    std::string search_text;
    bool sidebar_collapsed = false;
    std::vector<store::Space> spaces;
    std::vector<store::SourceApp> sources;
    std::optional<platform::AppWindow> target;
    // The next slice of the list, on a later turn of the event loop.
    std::unique_ptr<Timer> list_more;
};

}  // namespace quill::panel::qt
