#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/actions.h"

namespace quill::app {

// How a dragged card ended (the detail of a drag-finished event).
enum class DragOutcome : std::uint8_t { Nothing = 0, Copied = 1, Failed = 2 };

// Where a card was right-clicked: the window it was in and the pointer's global position
// in Qt's top-down pixels, so the clip actions menu can open there.
struct ContextClick {
    std::uint64_t window = 0;
    int x = 0;
    int y = 0;

    bool operator==(const ContextClick&) const = default;
};

// The queued form of every callback: menu items, controls, keys, timers, the hot key, the
// window system. Toolkit code only builds these and posts them.
struct ControllerEvent {
    enum class Kind : std::uint8_t { Action = 0, DragFinished = 1, CardContextClick = 2, SearchChanged = 3, Stop = 255 };

    Kind kind = Kind::Action;
    std::uint8_t detail = 0;
    // The action code; for a context click the card's tag.
    ActionCode code = 0;
    std::optional<ContextClick> click;
    // The search field's text as it was when it changed.
    std::string text;

    static ControllerEvent action(ActionCode code) { return {Kind::Action, 0, code, std::nullopt}; }
    static ControllerEvent drag_finished(DragOutcome outcome) {
        return {Kind::DragFinished, static_cast<std::uint8_t>(outcome), 0, std::nullopt};
    }
    static ControllerEvent context_click(ActionCode card_tag, ContextClick click) {
        return {Kind::CardContextClick, 0, card_tag, click};
    }
    static ControllerEvent search_changed(std::string text) {
        return {Kind::SearchChanged, 0, action::kSearchChanged, std::nullopt, std::move(text)};
    }
    static ControllerEvent stop() { return {Kind::Stop, 0, 0, std::nullopt}; }

    bool operator==(const ControllerEvent&) const = default;
};

}  // namespace quill::app
