#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

// Every user action is a signed 64-bit code: menu items and controls carry it as their tag,
// the panel's keys map to it, timers and system callbacks post fixed codes.
namespace quill::app {

using ActionCode = std::int64_t;

namespace action {

inline constexpr ActionCode kOpenHistory = 1;    // status menu, global shortcut: toggle the panel
inline constexpr ActionCode kSearchChanged = 2;  // every change of the search field
inline constexpr ActionCode kFilterChanged = 3;  // source and period pop-ups
inline constexpr ActionCode kSettings = 4;       // status menu, gear button, Ctrl+,
inline constexpr ActionCode kNewSpace = 5;
inline constexpr ActionCode kClipActions = 6;  // the "Clip Actions ▾" button
inline constexpr ActionCode kPaste = 7;
inline constexpr ActionCode kCopy = 8;
inline constexpr ActionCode kPastePlainText = 9;
inline constexpr ActionCode kPreview = 10;
inline constexpr ActionCode kNameClip = 11;
inline constexpr ActionCode kDeleteClip = 12;
inline constexpr ActionCode kRecognizeText = 13;
inline constexpr ActionCode kSaveImage = 14;
inline constexpr ActionCode kUnpin = 15;
inline constexpr ActionCode kClearHistory = 16;     // status menu "Clear Unpinned History…"
inline constexpr ActionCode kToggleRecording = 17;  // status menu "Pause Recording" / "Resume Recording"
inline constexpr ActionCode kShowGuide = 18;        // status menu "Getting Started & Auto-Paste…"
inline constexpr ActionCode kQuit = 19;
inline constexpr ActionCode kClosePanel = 20;  // Escape
inline constexpr ActionCode kSelectPrevious = 21;
inline constexpr ActionCode kSelectNext = 22;
inline constexpr ActionCode kFocusSearch = 23;
inline constexpr ActionCode kDeleteSpace = 24;
inline constexpr ActionCode kTick = 25;
inline constexpr ActionCode kRetryShortcut = 26;
inline constexpr ActionCode kLaunch = 27;
inline constexpr ActionCode kRenameSpace = 28;
inline constexpr ActionCode kAdvanceGuide = 29;  // the guide's main button
inline constexpr ActionCode kFinishGuide = 30;   // the guide closed or finished
inline constexpr ActionCode kGuideTick = 31;
inline constexpr ActionCode kReopen = 32;    // a second launch of the application
inline constexpr ActionCode kOpenClip = 33;  // "Open in Browser" / "Show in File Manager"
inline constexpr ActionCode kTypePopup = 34;
inline constexpr ActionCode kToggleSidebar = 35;
inline constexpr ActionCode kUpdateShown = 36;  // the updater found an update
inline constexpr ActionCode kUpdateSessionOver = 37;
inline constexpr ActionCode kCheckForUpdates = 38;  // "Check for Updates…" / "Update Available…"
inline constexpr ActionCode kListMore = 39;         // the panel reads on behind its first cards
inline constexpr ActionCode kSelectFirst = 45;      // Home
inline constexpr ActionCode kSelectLast = 46;       // End

// Type chips of the panel header, in chip order.
inline constexpr ActionCode kFirstTypeChip = 40;
inline constexpr ActionCode kLastTypeChip = 44;
// Ctrl+1 … Ctrl+9: cards 0 … 8.
inline constexpr ActionCode kFirstQuickPick = 100;
inline constexpr ActionCode kLastQuickPick = 108;
// Sidebar rows: 10000 is "History" (no space filter), 10000 + n the space n.
inline constexpr ActionCode kHistoryRow = 10000;
inline constexpr ActionCode kLastSpaceRow = 999'999'999;
// "Pin to Space" items: 1000000000 + n pins the selected clip to space n.
inline constexpr ActionCode kFirstPinItem = 1'000'000'000;

}  // namespace action

// A run of codes that belong together by construction: every card, chip, row or pin item.
struct CodeFamily {
    std::string_view name;
    ActionCode first = 0;
    ActionCode last = 0;

    constexpr bool contains(ActionCode code) const { return code >= first && code <= last; }
};

namespace action {

inline constexpr CodeFamily kCardClicks{"the card clicks", std::numeric_limits<ActionCode>::min(), -1};
inline constexpr CodeFamily kTypeChips{"the type chips", kFirstTypeChip, kLastTypeChip};
inline constexpr CodeFamily kQuickPicks{"the quick picks", kFirstQuickPick, kLastQuickPick};
inline constexpr CodeFamily kSpaceRows{"the sidebar rows", kHistoryRow, kLastSpaceRow};
inline constexpr CodeFamily kPinItems{"the pin items", kFirstPinItem, std::numeric_limits<ActionCode>::max()};

}  // namespace action

// The constant's name of a single code ("kDeleteClip"), for messages; empty for a code without one.
std::string_view action_name(ActionCode code);
// Every named single code, in order.
std::span<const ActionCode> named_actions();

// Timer codes that only say time has passed: one waiting is as good as many.
constexpr bool is_tick(ActionCode code) { return code == action::kTick || code == action::kGuideTick; }

// Card i carries the tag -i-1, the bitwise complement of its index.
constexpr ActionCode card_tag(std::int64_t index) { return ~index; }
constexpr bool is_card_click(ActionCode code) { return code < 0; }
constexpr std::int64_t card_index(ActionCode code) { return ~code; }

constexpr ActionCode space_row(std::int64_t space_id) { return action::kHistoryRow + space_id; }
constexpr bool is_space_row(ActionCode code) { return code >= action::kHistoryRow && code <= action::kLastSpaceRow; }
// 0 for the "History" row.
constexpr std::int64_t space_of_row(ActionCode code) { return code - action::kHistoryRow; }

constexpr ActionCode pin_item(std::int64_t space_id) { return action::kFirstPinItem + space_id; }
constexpr bool is_pin_item(ActionCode code) { return code >= action::kFirstPinItem; }
constexpr std::int64_t space_of_pin_item(ActionCode code) { return code - action::kFirstPinItem; }

}  // namespace quill::app
