/*
 * Shows a list of ignored applications in a one-column table and lets the user add and remove
 * entries with two buttons. list_ holds the data and the table is rebuilt from it: both actions
 * change the list, call reload and then select a row. Table rows and list indexes therefore match,
 * which removal depends on. Adding first runs choose, which offers the installed applications and,
 * on request, a file dialog.
 */
#include "settings/qt/ignored_apps_editor.h"

#include <QHeaderView>

#include "app/linux_texts.h"
#include "settings/settings_texts.h"
#include "settings/qt/symbols.h"
#include "app/qt/dialogs.h"
#include "app/qt/qt_text.h"

namespace quill::settings::qt {
namespace {

namespace texts = settings::texts;
constexpr int kRowHeight = 32;
constexpr int kIconSize = 24;

std::filesystem::path entries_folder() {
    const char* home = std::getenv("HOME");
    // An unset, empty or relative HOME falls back to the system folder, as it would not give a
    // usable absolute path.
    if (home != nullptr && *home == '/') return std::filesystem::path(home) / ".local/share/applications";
    return "/usr/share/applications";
}

}  // namespace

IgnoredAppsEditor::IgnoredAppsEditor(QTableWidget& table, QPushButton& add, QPushButton& remove,
                                     std::string_view stored, platform::Applications& applications,
                                     platform::Dialogs& dialogs)
    : QObject(&table),
      table_(table),
      remove_(remove),
      applications_(applications),
      dialogs_(dialogs),
      list_(settings::IgnoredAppsList::from_stored(stored)) {
    table_.setColumnCount(1);
    table_.horizontalHeader()->setVisible(false);
    table_.horizontalHeader()->setStretchLastSection(true);
    table_.verticalHeader()->setVisible(false);
    table_.verticalHeader()->setDefaultSectionSize(kRowHeight);
    table_.setSelectionBehavior(QAbstractItemView::SelectRows);
    table_.setSelectionMode(QAbstractItemView::SingleSelection);
    table_.setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_.setShowGrid(false);
    table_.setIconSize(QSize(kIconSize, kIconSize));
    table_.setTextElideMode(Qt::ElideRight);
    table_.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    remove_.setEnabled(false);
    connect(&add, &QPushButton::clicked, this, &IgnoredAppsEditor::add_applications);
    connect(&remove, &QPushButton::clicked, this, &IgnoredAppsEditor::remove_application);
    // Follows the user's selection; reload and select also set the button themselves.
    connect(&table_, &QTableWidget::itemSelectionChanged, this,
            [this] { remove_.setEnabled(!table_.selectedItems().isEmpty()); });
    reload();
}

void IgnoredAppsEditor::reload() {
    // Signals are held back while rows are replaced, so the selection handler does not run on a
    // half-built table. The button state is therefore set by hand at the end.
    QSignalBlocker quiet(&table_);
    const auto& entries = list_.entries();
    table_.clearContents();
    table_.setRowCount(static_cast<int>(entries.size()));
    for (std::size_t row = 0; row < entries.size(); ++row) {
        const settings::IgnoredApp& entry = entries[row];
        // An entry with a known file is read from that file, because a search by identifier need
        // not find a file picked from elsewhere.
        std::optional<platform::InstalledApp> app =
            entry.location ? applications_.read_entry(*entry.location) : applications_.find(entry.id);
        QString name;
        QIcon icon;
        if (app) {
            name = app::qt::qt_text(app->name);
            icon = app::qt::application_icon(app->icon);
            // An installed application without a usable icon gets the generic symbol, which
            // differs from the one for a missing application.
            if (icon.isNull()) icon = symbol_icon(Symbol::Application, table_);
        } else {
            auto known = settings::known_app_name(entry.id);
            // Falls back from the known name to the bare identifier, so a row has a label even for
            // an unknown application.
            name = app::qt::qt_text(known ? known->get() : std::string_view(entry.id));
            icon = symbol_icon(Symbol::MissingApplication, table_);
        }
        // The table takes ownership of the item in setItem, and clearContents deletes it at the
        // next reload.
        auto* item = new QTableWidgetItem(icon, name);
        item->setToolTip(app::qt::qt_text(entry.id));
        table_.setItem(static_cast<int>(row), 0, item);
    }
    remove_.setEnabled(!table_.selectedItems().isEmpty());
}

void IgnoredAppsEditor::select(int row) {
    table_.clearSelection();
    // Row -1, which remove_application passes when nothing is left to select, ends here with no
    // selection and the remove button off.
    if (row < 0 || row >= table_.rowCount()) {
        remove_.setEnabled(false);
        return;
    }
    table_.selectRow(row);
    table_.scrollToItem(table_.item(row, 0));
    remove_.setEnabled(true);
}

// An empty result means there is nothing to add, as when the user cancels a dialog;
// add_applications then stops without an alert.
std::vector<settings::ChosenApp> IgnoredAppsEditor::choose() {
    std::vector<platform::InstalledApp> installed = applications_.installed();
    platform::ListChoice choice;
    choice.title = texts::kChooseApps.get();
    choice.prompt = texts::kAdd.get();
    choice.cancel_button = texts::kCancel.get();
    choice.search_placeholder = app::linux_text::kSearchApps.get();
    choice.extra_button = std::string(app::linux_text::kChooseDesktopFile.get());
    // Rows are pushed in the order of installed, so the row numbers in the answer can index it
    // directly.
    for (const platform::InstalledApp& app : installed) choice.rows.push_back({app.name, app.id, app.icon});
    auto answer = dialogs_.choose_from_list(choice);
    std::vector<settings::ChosenApp> chosen;
    if (!answer) return chosen;
    if (!answer->extra) {
        for (std::size_t row : answer->rows)
            if (row < installed.size()) chosen.push_back({installed[row].location, installed[row].id});
        return chosen;
    }
    platform::OpenFileChoice files;
    files.title = texts::kChooseApps.get();
    files.prompt = texts::kAdd.get();
    files.start_folder = entries_folder();
    files.filters = {std::string(app::linux_text::kDesktopEntryFilter.get())};
    files.multiple = true;
    for (const std::filesystem::path& file : dialogs_.choose_open_files(files)) {
        auto entry = applications_.read_entry(file);
        // A file that is no application entry is kept without an identifier, so that add can
        // refuse the selection and the user gets a message instead of a silent omission.
        chosen.push_back({file, entry ? std::optional<std::string>(entry->id) : std::nullopt});
    }
    return chosen;
}

void IgnoredAppsEditor::add_applications() {
    std::vector<settings::ChosenApp> chosen = choose();
    if (chosen.empty()) return;
    // On failure the list is unchanged, so the table needs no reload and keeps its selection.
    auto row = list_.add(chosen);
    if (!row) {
        platform::Alert alert;
        alert.message = texts::kCouldNotAddApp.get();
        alert.informative = row.error().message();
        alert.buttons = {std::string(texts::kOk.get())};
        dialogs_.alert(alert);
        return;
    }
    // The table must have its new rows before select, which checks the index against the row
    // count.
    reload();
    select(static_cast<int>(*row));
}

void IgnoredAppsEditor::remove_application() {
    auto selected = table_.selectionModel()->selectedRows();
    if (selected.isEmpty()) return;
    // The table row is used as the list index. Removing the last of three rows, index 2, leaves
    // index 1 to select.
    auto next = list_.remove(static_cast<std::size_t>(selected.first().row()));
    reload();
    select(next ? static_cast<int>(*next) : -1);
}

}  // namespace quill::settings::qt
