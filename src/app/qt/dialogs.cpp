/*
 * Builds dialogs on the stack, runs them with a blocking exec() and turns the outcome into
 * standard-library values. Each dialog first gets its parent from owner() and its layer from
 * keep_above_panel(), is then filled with widgets, and is read after exec() returns. The widgets
 * are children of the dialog and go with it, so results are copied out before the function ends.
 * Qt's event loop keeps running inside exec(), so timers and other handlers of the program can run
 * before the call returns. A cancelled choice comes back as an empty optional or an empty vector,
 * a cancelled alert as the index of its cancel button.
 */
#include "app/qt/dialogs.h"
#include "app/qt/qt_text.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextCursor>
#include <QVBoxLayout>

#include "theme/qt/theme.h"

namespace quill::app::qt {
namespace {

// The width of an invisible spacer in the alert's grid, in device-independent pixels; the box may
// still grow wider than this.
constexpr int kAlertMinimumWidth = 380;

// The switch has no default case, so a compiler can point out a style added later; a value outside
// the enum gets no icon.
QMessageBox::Icon icon_of(platform::AlertStyle style) {
    switch (style) {
        case platform::AlertStyle::Informational: return QMessageBox::Information;
        case platform::AlertStyle::Warning: return QMessageBox::Warning;
        case platform::AlertStyle::Critical: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// Both path helpers take the path's bytes as UTF-8: fromStdString decodes them here and
// toStdString encodes them again in local_path.
QString path_text(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

std::filesystem::path local_path(const QString& text) { return std::filesystem::path(text.toStdString()); }

// A line of text under Qt's own file dialog, which has no message of its own.
void add_row(QFileDialog& dialog, QWidget* widget) {
    // rowCount() is the first row below the existing ones, and the span of -1 stretches the widget
    // to the right edge. Callers set DontUseNativeDialog first, because only Qt's own dialog has a
    // widget layout to extend. If that layout is not a grid, no row is added.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) grid->addWidget(widget, grid->rowCount(), 0, 1, -1);
}

}  // namespace

void keep_above_panel(QWidget& window) {
    // Only while a window of ours stays on top: otherwise the dialog is an ordinary window,
    // which the user may put behind another application's.
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (shown != &window && shown->isVisible() && shown->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            // Changing window flags hides a window that is already shown, which is why the callers
            // do this before exec(). One visible window on top is reason enough, so the search
            // ends here.
            window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
            return;
        }
}

QWidget* MessageDialogs::owner() const {
    // Without a parent of its own, a dialog belongs to the window in front (the panel,
    // which stays on top), so it shows above it.
    if (parent_) return parent_.data();
    // The QPointer also reads as null once the parent has been destroyed, so that case ends up
    // here too. With no active window the result is null and the dialog simply has no parent.
    return QApplication::activeWindow();
}

// Returns a position in alert.buttons, not a Qt button code. When that list is empty the box shows
// a single Ok button and the answer is 0.
int MessageDialogs::alert(const platform::Alert& alert) {
    QMessageBox box(owner());
    keep_above_panel(box);
    box.setWindowTitle(QStringLiteral("Quillstack"));
    box.setIcon(icon_of(alert.style));
    // Qt would otherwise guess the format, and a message containing something like <b> could be
    // shown as markup instead of literally.
    box.setTextFormat(Qt::PlainText);
    box.setText(qt_text(alert.message));
    box.setInformativeText(qt_text(alert.informative));
    // The message reads as the alert's heading, the informative text below it as the detail.
    if (auto* heading = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        // The label is looked up by the object name Qt gives it internally; if nothing matches,
        // the message keeps its normal weight and the alert still works.
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
    }
    // A short message would make a box too narrow for its own title.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(kAlertMinimumWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    // Holds the buttons in the order of alert.buttons, so that a position here is the caller's
    // index.
    std::vector<QAbstractButton*> buttons;
    for (const auto& title : alert.buttons)
        // One role for all keeps the buttons in the order given on every desktop.
        buttons.push_back(box.addButton(qt_text(title), QMessageBox::ActionRole));
    // Guarantees at least one button, so `last` is never negative and the clamps and the indexing
    // below stay valid.
    if (buttons.empty()) buttons.push_back(box.addButton(QMessageBox::Ok));
    int last = static_cast<int>(buttons.size()) - 1;
    // An index out of range is pulled to the nearest button. With three buttons `last` is 2: no
    // cancel button given yields 2, a value of 7 also yields 2, and -1 yields 0.
    int cancel = std::clamp(alert.cancel_button.value_or(last), 0, last);
    if (auto* button =
            qobject_cast<QPushButton*>(buttons[static_cast<std::size_t>(std::clamp(alert.default_button, 0, last))]))
        box.setDefaultButton(button);
    // Qt finds an escape button by its role, and several buttons that all have ActionRole give it
    // none. Without this line Escape and the title bar's close button would do nothing in such a
    // box.
    box.setEscapeButton(buttons[static_cast<std::size_t>(cancel)]);
    box.exec();
    for (std::size_t index = 0; index < buttons.size(); ++index)
        if (box.clickedButton() == buttons[index]) return static_cast<int>(index);
    // A box that closed with no button recorded as clicked counts as cancelled.
    return cancel;
}

// Cancelling gives nullopt, while accepting an empty field gives an empty string, so the caller
// can tell the two apart.
std::optional<std::string> MessageDialogs::enter_text(const platform::TextEntry& entry) {
    QDialog dialog(owner());
    keep_above_panel(dialog);
    dialog.setWindowTitle(QStringLiteral("Quillstack"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* message = new QLabel(qt_text(entry.message), &dialog);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    message->setWordWrap(true);
    layout->addWidget(message);
    if (!entry.informative.empty()) {
        auto* informative = new QLabel(qt_text(entry.informative), &dialog);
        informative->setWordWrap(true);
        layout->addWidget(informative);
    }
    auto* field = new QLineEdit(qt_text(entry.initial_text), &dialog);
    field->setMinimumSize(320, 26);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(&dialog);
    // The roles decide which signal the button box emits and let it order the buttons as the
    // desktop does. The box does not close the dialog by itself; the two connections below do
    // that.
    QPushButton* accept = buttons->addButton(qt_text(entry.accept_button), QDialogButtonBox::AcceptRole);
    buttons->addButton(qt_text(entry.cancel_button), QDialogButtonBox::RejectRole);
    // Lets Return in the text field accept the dialog.
    accept->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    field->setFocus();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return utf8(field->text());
}

std::optional<std::filesystem::path> MessageDialogs::choose_folder(const platform::FolderChoice& choice) {
    QFileDialog dialog(owner(), qt_text(choice.title));
    keep_above_panel(dialog);
    // Comes before the label and the extra rows, which rely on Qt's own widgets being there.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!choice.prompt.empty()) dialog.setLabelText(QFileDialog::Accept, qt_text(choice.prompt));
    if (choice.start_folder) dialog.setDirectory(path_text(*choice.start_folder));
    if (!choice.message.empty()) {
        auto* message = new QLabel(qt_text(choice.message), &dialog);
        message->setWordWrap(true);
        add_row(dialog, message);
    }
    if (choice.extra_button) {
        auto* extra = new QPushButton(qt_text(*choice.extra_button), &dialog);
        // A copy of the handler goes into the lambda. Clicking the button runs it while the
        // chooser stays open, since nothing here accepts or rejects the dialog; an empty handler
        // is skipped.
        auto on_extra = choice.on_extra;
        QObject::connect(extra, &QPushButton::clicked, &dialog, [on_extra] {
            if (on_extra) on_extra();
        });
        add_row(dialog, extra);
    }
    // An accepted dialog with no selection is treated like a cancel, which also keeps first() from
    // being called on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return local_path(dialog.selectedFiles().first());
}

std::optional<std::filesystem::path> MessageDialogs::choose_save_file(const platform::SaveFileChoice& choice) {
    QFileDialog dialog(owner(), qt_text(choice.title));
    keep_above_panel(dialog);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Allows a name that does not exist yet. For an existing file Qt's dialog asks before
    // accepting, because DontConfirmOverwrite is not set.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (choice.start_folder) dialog.setDirectory(path_text(*choice.start_folder));
    QStringList filters;
    for (const auto& filter : choice.filters) filters << qt_text(filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    // Follows setDirectory, so a bare file name is offered in the start folder.
    if (!choice.suggested_name.empty()) dialog.selectFile(qt_text(choice.suggested_name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return local_path(dialog.selectedFiles().first());
}

namespace {

// Where a search matched, filled behind; the text opens at the first of them.
void mark_ranges(QPlainTextEdit& view, const std::string& text,
                 const std::vector<std::pair<std::size_t, std::size_t>>& ranges) {
    // The ranges are byte offsets into the UTF-8 text, whereas QTextCursor counts UTF-16 units, so
    // each offset has to be converted. They are expected in ascending order, with their ends
    // between whole characters.
    if (ranges.empty()) return;
    QTextCharFormat marked;
    marked.setBackground(theme::qt::color(theme::role::kMatchFill, theme::qt::is_dark(view.palette())));
    QList<QTextEdit::ExtraSelection> selections;
    // `done` is the byte offset converted so far and `position` the same place in UTF-16 units.
    // Only the piece after `done` is decoded for the next range, so the text is not decoded from
    // its start each time.
    std::size_t done = 0;
    int position = 0;
    for (auto [begin, end] : ranges) {
        // Skips empty or reversed ranges, those past the end of the text, and those that start
        // before the previous one ended. After {4, 7}, a range {5, 9} is dropped because 5 is less
        // than 7.
        if (begin < done || end > text.size() || begin >= end) continue;
        // In "né cat" the range {4, 7} covers "cat". The four bytes before it decode to three
        // units, as é takes two bytes, so the selection runs from position 3 to 6.
        position += static_cast<int>(qt_text(std::string_view(text).substr(done, begin - done)).size());
        int length = static_cast<int>(qt_text(std::string_view(text).substr(begin, end - begin)).size());
        QTextCursor cursor(view.document());
        cursor.setPosition(position);
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        selections.append({cursor, marked});
        position += length;
        done = end;
    }
    // Reached with an empty list when every range was skipped; front() below needs at least one
    // entry.
    if (selections.isEmpty()) return;
    // Extra selections only paint over the text, leaving the document and the user's own selection
    // alone.
    view.setExtraSelections(selections);
    // The caret at the first match, which scrolls it into view once the dialog is laid out.
    QTextCursor first(view.document());
    // Sets position and anchor together, so the caret moves to the match without selecting it.
    first.setPosition(selections.front().cursor.selectionStart());
    view.setTextCursor(first);
    view.centerCursor();
}

}  // namespace

void MessageDialogs::preview(const platform::Preview& preview) {
    // Under the picture only the start of the text, as a caption.
    constexpr qsizetype kCaptionChars = 480;
    QDialog dialog(owner());
    keep_above_panel(dialog);
    dialog.setWindowTitle(QStringLiteral("Quillstack"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* title = new QLabel(qt_text(preview.title), &dialog);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setWordWrap(true);
    layout->addWidget(title);
    QPixmap picture;
    // Bytes that Qt cannot decode leave the pixmap null, so a broken image falls back to the text
    // view just as a missing one does.
    if (preview.image) picture.loadFromData(preview.image->data(), static_cast<uint>(preview.image->size()));
    if (!picture.isNull()) {
        auto* view = new QLabel(&dialog);
        view->setFixedSize(540, 320);
        view->setAlignment(Qt::AlignCenter);
        // Fits the picture inside the label in either direction: 1080 x 320 shrinks to 540 x 160,
        // and 100 x 100 grows to 320 x 320.
        view->setPixmap(picture.scaled(view->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        layout->addWidget(view);
        if (!preview.text.empty()) {
            auto* caption = new QLabel(qt_text(preview.text).left(kCaptionChars), &dialog);
            caption->setWordWrap(true);
            caption->setMaximumWidth(540);
            caption->setTextInteractionFlags(Qt::TextSelectableByMouse);
            layout->addWidget(caption);
        }
    } else {
        auto* text = new QPlainTextEdit(qt_text(preview.text), &dialog);
        text->setReadOnly(true);
        text->setFixedSize(480, 220);
        text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        QFont font = text->font();
        font.setPointSizeF(10);
        text->setFont(font);
        layout->addWidget(text);
        // Must follow the creation of the view with the same text, since the ranges refer to
        // preview.text. The caption under a picture gets no marks.
        mark_ranges(*text, preview.text, preview.marked);
    }
    auto* buttons = new QDialogButtonBox(&dialog);
    // Closing is the sole outcome, so one reject button serves and the result of exec() is
    // ignored.
    QPushButton* close = buttons->addButton(qt_text(preview.close_button), QDialogButtonBox::RejectRole);
    close->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.exec();
}

std::vector<std::filesystem::path> MessageDialogs::choose_open_files(const platform::OpenFileChoice& choice) {
    QFileDialog dialog(owner(), qt_text(choice.title));
    keep_above_panel(dialog);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(choice.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!choice.prompt.empty()) dialog.setLabelText(QFileDialog::Accept, qt_text(choice.prompt));
    if (choice.start_folder) dialog.setDirectory(path_text(*choice.start_folder));
    QStringList filters;
    for (const auto& filter : choice.filters) filters << qt_text(filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    std::vector<std::filesystem::path> chosen;
    // An empty vector is the answer for a cancel; there is no separate error value.
    if (dialog.exec() != QDialog::Accepted) return chosen;
    for (const QString& file : dialog.selectedFiles()) chosen.push_back(local_path(file));
    return chosen;
}

QIcon application_icon(std::string_view icon) {
    QString name = qt_text(icon);
    QIcon found;
    if (name.startsWith(QLatin1Char('/')))
        found = QIcon(name);
    else if (!name.isEmpty())
        found = QIcon::fromTheme(name);
    // An empty name reaches this point with `found` still null and so gets the generic icon as
    // well.
    if (found.isNull()) found = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    // Null when the desktop has no icon theme at all; the caller draws its own.
    return found;
}

std::optional<platform::ListAnswer> MessageDialogs::choose_from_list(const platform::ListChoice& choice) {
    QDialog dialog(owner());
    keep_above_panel(dialog);
    dialog.setWindowTitle(qt_text(choice.title));
    dialog.resize(420, 460);
    auto* layout = new QVBoxLayout(&dialog);
    auto* search = new QLineEdit(&dialog);
    search->setPlaceholderText(qt_text(choice.search_placeholder));
    search->setClearButtonEnabled(true);
    layout->addWidget(search);
    auto* list = new QListWidget(&dialog);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setIconSize(QSize(24, 24));
    for (std::size_t index = 0; index < choice.rows.size(); ++index) {
        const auto& row = choice.rows[index];
        // Passing the list as parent appends the item and hands its ownership to the list.
        auto* item = new QListWidgetItem(application_icon(row.icon), qt_text(row.name), list);
        item->setToolTip(qt_text(row.detail));
        // Keeps the row's index in choice.rows with the item, so the answer does not depend on the
        // order in which the selection is reported.
        item->setData(Qt::UserRole, static_cast<qulonglong>(index));
    }
    layout->addWidget(list);
    // Matches the name or the tooltip, which holds the row's detail. Items are hidden, not
    // removed, so a row can stay selected while the filter hides it; the code after exec() allows
    // for that.
    QObject::connect(search, &QLineEdit::textChanged, list, [list](const QString& text) {
        // With the spaces trimmed, a search of blanks alone shows the whole list again.
        QString wanted = text.trimmed();
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            item->setHidden(!wanted.isEmpty() && !item->text().contains(wanted, Qt::CaseInsensitive) &&
                            !item->toolTip().contains(wanted, Qt::CaseInsensitive));
        }
    });
    auto* buttons = new QDialogButtonBox(&dialog);
    bool extra_chosen = false;
    if (choice.extra_button) {
        QPushButton* extra = buttons->addButton(qt_text(*choice.extra_button), QDialogButtonBox::ActionRole);
        // Captures by reference, which works because the dialog and the flag both outlive exec().
        // The extra button also accepts the dialog, so the flag is what tells it apart from the
        // ordinary accept.
        QObject::connect(extra, &QPushButton::clicked, &dialog, [&] {
            extra_chosen = true;
            dialog.accept();
        });
    }
    QPushButton* accept = buttons->addButton(qt_text(choice.prompt), QDialogButtonBox::AcceptRole);
    buttons->addButton(qt_text(choice.cancel_button), QDialogButtonBox::RejectRole);
    accept->setDefault(true);
    // Nothing is selected at the start; the connection below enables the button as soon as
    // something is.
    accept->setEnabled(false);
    QObject::connect(list, &QListWidget::itemSelectionChanged, accept,
                     [list, accept] { accept->setEnabled(!list->selectedItems().isEmpty()); });
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    search->setFocus();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    platform::ListAnswer answer;
    answer.extra = extra_chosen;
    if (!extra_chosen)
        for (QListWidgetItem* item : list->selectedItems())
            if (!item->isHidden())
                answer.rows.push_back(static_cast<std::size_t>(item->data(Qt::UserRole).toULongLong()));
    // Puts the indices into row order, as selectedItems() promises no particular one.
    std::ranges::sort(answer.rows);
    // If the filter hides everything that was selected, accepting counts as a cancel. With rows 0
    // and 5 selected and 5 hidden, the answer is just 0. The extra button returns an answer with
    // no rows.
    if (!extra_chosen && answer.rows.empty()) return std::nullopt;
    return answer;
}

}  // namespace quill::app::qt
