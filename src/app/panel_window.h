#pragma once

#include <cstdint>
#include <string_view>

#include "app/controller_event.h"
#include "core/error.h"

namespace quill::app {

enum class PanelEdge { Top, Bottom };

// How the card list reloads.
enum class ListReload {
    FromStart,         // selection on the first card
    KeepingPosition,   // the same index, clamped to the new list
    KeepingSelection,  // the same clip where it is still listed
};

// The history panel as the controller drives it. The controller keeps the rules (when
// to open, close, refresh; the status texts); the window shows the history.
class PanelWindow {
public:
    virtual ~PanelWindow() = default;

    // Builds a new window along the top or bottom of the screen under the pointer, fills
    // it and makes it key. On an error nothing stays on screen.
    virtual Result<> open(PanelEdge edge) = 0;
    // Takes the window off the screen; nothing when it is closed.
    virtual void close() = 0;
    virtual bool is_open() const = 0;
    // The panel has the keyboard focus.
    virtual bool is_key() const = 0;
    // The window system has put the window on the screen (some time after it was built).
    virtual bool on_screen() const = 0;
    // Makes the panel key and front with the caret in the search field.
    virtual void focus() = 0;

    // Refills the source pop-up after another connection changed the history.
    virtual Result<> refresh_sources() = 0;
    virtual Result<> reload(ListReload how) = 0;
    // Lists what the search text finds, from the first card.
    virtual Result<> search(std::string_view text) = 0;
    // Builds the cards that came into view since the last look, without rebuilding the others.
    virtual void refresh_visible() = 0;

    // A right click on a card: when it was in this window and the card is listed, selects
    // the card if it is not selected and opens the clip actions menu at the click.
    virtual Result<> open_card_menu(std::int64_t card_index, const ContextClick& click) = 0;

    // The status line at the bottom: the text and its tooltip.
    virtual void set_status_line(std::string_view text) = 0;
};

}  // namespace quill::app
