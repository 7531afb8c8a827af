#pragma once

#include <QIcon>
#include <QPointer>
#include <QWidget>

#include "platform/dialogs.h"

namespace quill::app::qt {

// The dialogs as Qt windows: QMessageBox for alerts, a small QDialog for text entry,
// Qt's own file dialog (the same on every desktop) for folders and files.
class MessageDialogs final : public platform::Dialogs {
public:
    // Dialogs are centred over `parent` when given, else on the screen.
    explicit MessageDialogs(QWidget* parent = nullptr) : parent_(parent) {}

    int alert(const platform::Alert& alert) override;
    std::optional<std::string> enter_text(const platform::TextEntry& entry) override;
    std::optional<std::filesystem::path> choose_folder(const platform::FolderChoice& choice) override;
    std::optional<std::filesystem::path> choose_save_file(const platform::SaveFileChoice& choice) override;
    std::vector<std::filesystem::path> choose_open_files(const platform::OpenFileChoice& choice) override;
    std::optional<platform::ListAnswer> choose_from_list(const platform::ListChoice& choice) override;
    void preview(const platform::Preview& preview) override;

private:
    QWidget* owner() const;
    QPointer<QWidget> parent_;
};

// The history panel stays on top of other windows; while it (or another window of ours that
// stays on top) is on the screen, a dialog of ours (an alert, a chooser, the settings window)
// is put into the same layer, so that it is never under the panel. Call before showing it.
void keep_above_panel(QWidget& window);

// A theme icon by name, or the file at an absolute path; the desktop's generic application
// icon when neither gives one, and a null icon without an icon theme.
QIcon application_icon(std::string_view icon);

}  // namespace quill::app::qt
