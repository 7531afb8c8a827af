#pragma once

#include "app/actions.h"
#include "app/dispatcher.h"

// Which area answers which codes, all in one place: a test sees that every named code has one
// area and that no two areas overlap.
namespace quill::app::claims {

inline constexpr ActionCode kControllerCodes[] = {
    action::kOpenHistory, action::kClearHistory,      action::kToggleRecording, action::kQuit,
    action::kTick,        action::kRetryShortcut,     action::kLaunch,          action::kReopen,
    action::kUpdateShown, action::kUpdateSessionOver, action::kCheckForUpdates,
};
inline constexpr Claim kControllerClaim{"the controller", kControllerCodes};

inline constexpr ActionCode kPanelCodes[] = {
    action::kSearchChanged, action::kFilterChanged,  action::kNewSpace,       action::kClipActions,
    action::kPaste,         action::kCopy,           action::kPastePlainText, action::kPreview,
    action::kNameClip,      action::kDeleteClip,     action::kRecognizeText,  action::kSaveImage,
    action::kUnpin,         action::kClosePanel,     action::kSelectPrevious, action::kSelectNext,
    action::kFocusSearch,   action::kDeleteSpace,    action::kRenameSpace,    action::kOpenClip,
    action::kTypePopup,     action::kToggleSidebar,  action::kListMore,       action::kSelectFirst,
    action::kSelectLast,
};
inline constexpr CodeFamily kPanelFamilies[] = {
    action::kCardClicks, action::kTypeChips, action::kQuickPicks, action::kSpaceRows, action::kPinItems,
};
inline constexpr Claim kPanelClaim{"the panel", kPanelCodes, kPanelFamilies};

inline constexpr ActionCode kSettingsCodes[] = {action::kSettings};
inline constexpr Claim kSettingsClaim{"the settings window", kSettingsCodes};

inline constexpr ActionCode kGuideCodes[] = {action::kShowGuide, action::kAdvanceGuide, action::kFinishGuide,
                                             action::kGuideTick};
inline constexpr Claim kGuideClaim{"the guide", kGuideCodes};

// Where a build has no settings window or guide, their menu items say so.
inline constexpr Claim kMissingSettingsClaim{"the missing settings window", kSettingsCodes};
inline constexpr ActionCode kMissingGuideCodes[] = {action::kShowGuide};
inline constexpr Claim kMissingGuideClaim{"the missing guide", kMissingGuideCodes};

}  // namespace quill::app::claims
