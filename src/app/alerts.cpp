/*
 * Fills in the platform's dialog descriptions for a confirmation, a notice and a text question,
 * with button labels taken from the text pairs below. Each call hands its description to
 * platform::Dialogs and turns the answer into a plain result for the caller.
 */
#include "app/alerts.h"

#include "core/text.h"

namespace quill::app {
namespace {

constexpr TextPair kCancel{"Cancel", "Скасувати"};
constexpr TextPair kDelete{"Delete", "Видалити"};
constexpr TextPair kOk{"OK", "Гаразд"};
constexpr TextPair kSave{"Save", "Зберегти"};

}  // namespace

bool confirm(platform::Dialogs& dialogs, std::string_view message, std::string_view informative) {
    platform::Alert alert;
    alert.message = message;
    alert.informative = informative;
    alert.buttons = {std::string(kCancel.get()), std::string(kDelete.get())};
    alert.style = platform::AlertStyle::Warning;
    alert.default_button = 0;
    alert.cancel_button = 0;
    // The answer is an index into the buttons, so 1 is Delete; any other value counts as a
    // refusal.
    return dialogs.alert(alert) == 1;
}

void inform(platform::Dialogs& dialogs, std::string_view message, std::string_view informative) {
    platform::Alert alert;
    alert.message = message;
    alert.informative = informative;
    alert.buttons = {std::string(kOk.get())};
    alert.style = platform::AlertStyle::Informational;
    // The single button is also the cancel button, so dismissing the notice and accepting it are
    // the same.
    alert.cancel_button = 0;
    dialogs.alert(alert);
}

std::optional<std::string> ask_text(platform::Dialogs& dialogs, std::string_view message, std::string_view initial) {
    platform::TextEntry entry;
    entry.message = message;
    entry.initial_text = initial;
    entry.accept_button = kSave.get();
    entry.cancel_button = kCancel.get();
    return dialogs.enter_text(entry);
}

}  // namespace quill::app
