#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/clip_content.h"

namespace quill::platform {

enum class AlertStyle { Informational, Warning, Critical };

// A modal alert: message text, informative text and buttons left to right in reading order.
struct Alert {
    std::string message;
    std::string informative;
    std::vector<std::string> buttons;
    AlertStyle style = AlertStyle::Warning;
    // Return answers this button.
    int default_button = 0;
    // Escape and closing the alert answer this button; none: the last one.
    std::optional<int> cancel_button;
};

// An alert with one line of text to edit.
struct TextEntry {
    std::string message;
    std::string informative;
    std::string initial_text;
    std::string accept_button;
    std::string cancel_button;
};

struct FolderChoice {
    std::string title;
    std::string message;
    std::string prompt;  // the accepting button
    std::optional<std::filesystem::path> start_folder;
    // An extra button beside the chooser; pressing it runs `on_extra` and leaves the chooser open.
    std::optional<std::string> extra_button;
    std::function<void()> on_extra;
};

struct SaveFileChoice {
    std::string title;
    std::string suggested_name;
    std::optional<std::filesystem::path> start_folder;
    // Such as "PNG image (*.png)"; the first is selected.
    std::vector<std::string> filters;
};

// A look at one clip: a picture with some of its text under it, or the whole text in a
// scrolling view when there is no picture to show.
struct Preview {
    std::string title;
    std::string text;
    // Encoded picture bytes (PNG, JPEG, …); ignored when they do not decode.
    std::optional<Bytes> image;
    std::string close_button;
    // Byte ranges of `text` to mark (where the search that found the clip matched), in order;
    // the text opens at the first of them.
    std::vector<std::pair<std::size_t, std::size_t>> marked;
};

struct OpenFileChoice {
    std::string title;
    std::string prompt;  // the accepting button
    std::optional<std::filesystem::path> start_folder;
    // Such as "Application entries (*.desktop)"; the first is selected.
    std::vector<std::string> filters;
    bool multiple = false;
};

// A list of named rows with a search field over the names; the user picks one or more.
struct ListChoice {
    struct Row {
        std::string name;
        std::string detail;  // a second, quieter line: an identifier
        std::string icon;    // an icon-theme name or a file path; may be empty
    };
    std::string title;
    std::string prompt;  // the accepting button
    std::string cancel_button;
    std::string search_placeholder;
    std::vector<Row> rows;
    // A button beside the accepting one that closes the chooser with `extra` set.
    std::optional<std::string> extra_button;
};

struct ListAnswer {
    std::vector<std::size_t> rows;
    bool extra = false;
};

// Every modal dialog of the application goes through this, so tests can answer them.
// Each call returns when the dialog has closed.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The index of the button chosen.
    virtual int alert(const Alert& alert) = 0;
    // The text as typed, or nothing when cancelled.
    virtual std::optional<std::string> enter_text(const TextEntry& entry) = 0;
    virtual std::optional<std::filesystem::path> choose_folder(const FolderChoice& choice) = 0;
    virtual std::optional<std::filesystem::path> choose_save_file(const SaveFileChoice& choice) = 0;
    // The files chosen; none when cancelled.
    virtual std::vector<std::filesystem::path> choose_open_files(const OpenFileChoice& choice) = 0;
    virtual std::optional<ListAnswer> choose_from_list(const ListChoice& choice) = 0;
    virtual void preview(const Preview& preview) = 0;
};

}  // namespace quill::platform
