#pragma once

#include <QPushButton>
#include <QTableWidget>

#include "platform/applications.h"
#include "platform/dialogs.h"
#include "settings/ignored_apps.h"

namespace quill::settings::qt {

// The Privacy tab's table of ignored applications, with its add and remove buttons.
// Nothing is stored here: the window saves joined() with the rest.
class IgnoredAppsEditor final : public QObject {
    Q_OBJECT
public:
    IgnoredAppsEditor(QTableWidget& table, QPushButton& add, QPushButton& remove, std::string_view stored,
                      platform::Applications& applications, platform::Dialogs& dialogs);

    std::string joined() const { return list_.joined(); }
    const settings::IgnoredAppsList& list() const { return list_; }

    void add_applications();
    void remove_application();

private:
    void reload();
    void select(int row);
    std::vector<settings::ChosenApp> choose();

    QTableWidget& table_;
    QPushButton& remove_;
    platform::Applications& applications_;
    platform::Dialogs& dialogs_;
    settings::IgnoredAppsList list_;
};

}  // namespace quill::settings::qt
