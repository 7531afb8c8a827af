#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/dialogs.h"

namespace quill::platform::fake {

// Answers dialogs from a script and records what was asked. A dialog without a scripted
// answer is cancelled (an alert answers its cancel button) and counted as unexpected.
class FakeDialogs final : public Dialogs {
public:
    using Shown = std::variant<Alert, TextEntry, FolderChoice, SaveFileChoice, OpenFileChoice, ListChoice, Preview>;

    void set_next_answer(int button) { alerts_.push_back(button); }
    void set_next_text(std::optional<std::string> text) { texts_.push_back(std::move(text)); }
    void set_next_folder(std::optional<std::filesystem::path> folder) { folders_.push_back(std::move(folder)); }
    void set_next_save_file(std::optional<std::filesystem::path> file) { files_.push_back(std::move(file)); }
    void set_next_open_files(std::vector<std::filesystem::path> files) { open_files_.push_back(std::move(files)); }
    void set_next_list_answer(std::optional<ListAnswer> answer) { lists_.push_back(std::move(answer)); }

    int alert(const Alert& alert) override;
    std::optional<std::string> enter_text(const TextEntry& entry) override;
    std::optional<std::filesystem::path> choose_folder(const FolderChoice& choice) override;
    std::optional<std::filesystem::path> choose_save_file(const SaveFileChoice& choice) override;
    std::vector<std::filesystem::path> choose_open_files(const OpenFileChoice& choice) override;
    std::optional<ListAnswer> choose_from_list(const ListChoice& choice) override;
    void preview(const Preview& preview) override;

    // Every dialog shown, in order.
    std::vector<Shown> shown;
    // The alerts among them.
    std::vector<Alert> alerts() const;
    int unexpected = 0;
    // Runs inside each dialog, as a modal loop would deliver callbacks.
    std::function<void()> while_open;

private:
    std::deque<int> alerts_;
    std::deque<std::optional<std::string>> texts_;
    std::deque<std::optional<std::filesystem::path>> folders_;
    std::deque<std::optional<std::filesystem::path>> files_;
    std::deque<std::vector<std::filesystem::path>> open_files_;
    std::deque<std::optional<ListAnswer>> lists_;
};

}  // namespace quill::platform::fake
