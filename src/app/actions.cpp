/*
 * Translates action codes into their constant names and lists the codes that have one. Both
 * answers come from a single table: `action_name` searches it, while `named_actions` returns an
 * array derived from it at compile time, so the two cannot disagree. Nothing here changes at run
 * time.
 */
#include "app/actions.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quill::app {
namespace {

// A new row reaches both functions by itself. The strings are written by hand, so renaming a
// constant means changing its text as well.
constexpr std::pair<ActionCode, std::string_view> kNames[] = {
    {action::kOpenHistory, "kOpenHistory"},
    {action::kSearchChanged, "kSearchChanged"},
    {action::kFilterChanged, "kFilterChanged"},
    {action::kSettings, "kSettings"},
    {action::kNewSpace, "kNewSpace"},
    {action::kClipActions, "kClipActions"},
    {action::kPaste, "kPaste"},
    {action::kCopy, "kCopy"},
    {action::kPastePlainText, "kPastePlainText"},
    {action::kPreview, "kPreview"},
    {action::kNameClip, "kNameClip"},
    {action::kDeleteClip, "kDeleteClip"},
    {action::kRecognizeText, "kRecognizeText"},
    {action::kSaveImage, "kSaveImage"},
    {action::kUnpin, "kUnpin"},
    {action::kClearHistory, "kClearHistory"},
    {action::kToggleRecording, "kToggleRecording"},
    {action::kShowGuide, "kShowGuide"},
    {action::kQuit, "kQuit"},
    {action::kClosePanel, "kClosePanel"},
    {action::kSelectPrevious, "kSelectPrevious"},
    {action::kSelectNext, "kSelectNext"},
    {action::kFocusSearch, "kFocusSearch"},
    {action::kDeleteSpace, "kDeleteSpace"},
    {action::kTick, "kTick"},
    {action::kRetryShortcut, "kRetryShortcut"},
    {action::kLaunch, "kLaunch"},
    {action::kRenameSpace, "kRenameSpace"},
    {action::kAdvanceGuide, "kAdvanceGuide"},
    {action::kFinishGuide, "kFinishGuide"},
    {action::kGuideTick, "kGuideTick"},
    {action::kReopen, "kReopen"},
    {action::kOpenClip, "kOpenClip"},
    {action::kTypePopup, "kTypePopup"},
    {action::kToggleSidebar, "kToggleSidebar"},
    {action::kUpdateShown, "kUpdateShown"},
    {action::kUpdateSessionOver, "kUpdateSessionOver"},
    {action::kCheckForUpdates, "kCheckForUpdates"},
    {action::kListMore, "kListMore"},
    {action::kSelectFirst, "kSelectFirst"},
    {action::kSelectLast, "kSelectLast"},
};

// A span needs the codes next to each other, whereas in the table they alternate with names. The
// length and order follow the table.
constexpr auto kCodes = [] {
    std::array<ActionCode, std::size(kNames)> codes{};
    for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = kNames[i].first;
    return codes;
}();

}  // namespace

// A code without a row gives an empty view, which callers can test for.
std::string_view action_name(ActionCode code) {
    auto named = std::ranges::find(kNames, code, &std::pair<ActionCode, std::string_view>::first);
    return named == std::end(kNames) ? std::string_view{} : named->second;
}

// The array has static storage, so the span stays valid for the whole run.
std::span<const ActionCode> named_actions() { return kCodes; }

}  // namespace quill::app
