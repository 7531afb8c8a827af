/*
 * Plays each modal dialog without a window: the request is recorded in `shown`, `while_open` runs
 * if set, and only then is the next scripted answer taken from the queue for that kind of dialog.
 * Thanks to this order a callback can inspect the open dialog or still queue its answer. preview()
 * takes no answer and so never counts as unexpected.
 */
#include "platform/fake/fake_dialogs.h"

namespace quill::platform::fake {
namespace {

// An empty result means the script ran out. In a queue of optionals a scripted cancel is a filled
// result holding nothing, so it is not counted.
template <class T>
std::optional<T> take(std::deque<T>& answers, int& unexpected) {
    if (answers.empty()) {
        ++unexpected;
        return std::nullopt;
    }
    T answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

}  // namespace

int FakeDialogs::alert(const Alert& alert) {
    shown.emplace_back(alert);
    if (while_open) while_open();
    if (auto answer = take(alerts_, unexpected)) return *answer;
    // Without a cancel button the last one answers: three buttons give index 2, no buttons give
    // -1.
    return alert.cancel_button.value_or(static_cast<int>(alert.buttons.size()) - 1);
}

std::optional<std::string> FakeDialogs::enter_text(const TextEntry& entry) {
    shown.emplace_back(entry);
    if (while_open) while_open();
    return take(texts_, unexpected).value_or(std::nullopt);
}

std::optional<std::filesystem::path> FakeDialogs::choose_folder(const FolderChoice& choice) {
    shown.emplace_back(choice);
    if (while_open) while_open();
    return take(folders_, unexpected).value_or(std::nullopt);
}

std::optional<std::filesystem::path> FakeDialogs::choose_save_file(const SaveFileChoice& choice) {
    shown.emplace_back(choice);
    if (while_open) while_open();
    return take(files_, unexpected).value_or(std::nullopt);
}

void FakeDialogs::preview(const Preview& preview) {
    shown.emplace_back(preview);
    if (while_open) while_open();
}

std::vector<std::filesystem::path> FakeDialogs::choose_open_files(const OpenFileChoice& choice) {
    shown.emplace_back(choice);
    if (while_open) while_open();
    return take(open_files_, unexpected).value_or(std::vector<std::filesystem::path>{});
}

std::optional<ListAnswer> FakeDialogs::choose_from_list(const ListChoice& choice) {
    shown.emplace_back(choice);
    if (while_open) while_open();
    return take(lists_, unexpected).value_or(std::nullopt);
}

std::vector<Alert> FakeDialogs::alerts() const {
    std::vector<Alert> result;
    for (const auto& dialog : shown)
        if (const auto* alert = std::get_if<Alert>(&dialog)) result.push_back(*alert);
    return result;
}

}  // namespace quill::platform::fake
