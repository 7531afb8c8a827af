#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

#include "app/status_menu.h"

namespace quill::app::qt {

// The status item as an icon in the desktop's tray (XEmbed or StatusNotifier, as Qt finds
// it): a left click opens the history, the context click shows the menu. Where the desktop
// has no tray the application runs on; the shortcut and a second launch open the history.
class TrayStatusItem final : public QObject, public app::StatusItem {
    Q_OBJECT
public:
    // `post` queues an action code on the controller; `icon_color` is the tray's text colour.
    TrayStatusItem(std::function<void(app::ActionCode)> post, std::function<QColor()> icon_color,
                   QObject* parent = nullptr);
    ~TrayStatusItem() override;

    void show(const app::StatusMenu& menu) override;
    // The tray's colours changed (the desktop switched between light and dark).
    void redraw_icon();

    QMenu& menu() { return *menu_; }
    QSystemTrayIcon& icon() { return icon_; }

private:
    std::function<void(app::ActionCode)> post_;
    std::function<QColor()> icon_color_;
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon icon_;
    app::StatusIcon shown_icon_ = app::StatusIcon::Template;
};

}  // namespace quill::app::qt
