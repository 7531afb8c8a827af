/*
 * Answers requests for absent windows with a fixed error in two languages, so that the caller gets
 * a failure to report.
 */
#include "app/qt/missing_windows.h"

namespace quill::app::qt {
namespace {

// English first, Ukrainian second.
constexpr TextPair kNoPanel{"The history panel is not part of this build yet.",
                            "Панелі історії в цій збірці ще немає."};
constexpr TextPair kNoSettings{"The settings window is not part of this build yet.",
                               "Вікна налаштувань у цій збірці ще немає."};
constexpr TextPair kNoGuide{"The getting-started guide is not part of this build yet.",
                            "Посібника для початку роботи в цій збірці ще немає."};

}  // namespace

Result<> MissingPanel::open(app::PanelEdge) { return fail(kNoPanel); }

// Codes other than these two succeed without doing anything.
Result<> MissingWindowActions::perform(app::ActionCode code) {
    if (code == app::action::kSettings) return fail(kNoSettings);
    if (code == app::action::kShowGuide) return fail(kNoGuide);
    return {};
}

}  // namespace quill::app::qt
