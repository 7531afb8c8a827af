#include "app/qt/tray.h"

#include "app/qt/qt_text.h"
#include "app/qt/tray_icons.h"

namespace quill::app::qt {

TrayStatusItem::TrayStatusItem(std::function<void(app::ActionCode)> post, std::function<QColor()> icon_color,
                               QObject* parent)
    : QObject(parent), post_(std::move(post)), icon_color_(std::move(icon_color)), menu_(std::make_unique<QMenu>()) {
    icon_.setContextMenu(menu_.get());
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) post_(app::action::kOpenHistory);
    });
}

TrayStatusItem::~TrayStatusItem() { icon_.setContextMenu(nullptr); }

void TrayStatusItem::show(const app::StatusMenu& status) {
    menu_->clear();
    for (const auto& entry : status.entries) {
        if (entry.separator) {
            menu_->addSeparator();
            continue;
        }
        // "&" marks a mnemonic in a Qt menu; the titles mean the character itself.
        QAction* item = menu_->addAction(qt_text(entry.title).replace('&', QStringLiteral("&&")));
        item->setData(QVariant::fromValue<qint64>(entry.tag));
        app::ActionCode tag = entry.tag;
        connect(item, &QAction::triggered, this, [this, tag] { post_(tag); });
    }
    shown_icon_ = status.icon;
    redraw_icon();
    icon_.setToolTip(qt_text(status.tooltip));
    icon_.show();
}

void TrayStatusItem::redraw_icon() { icon_.setIcon(status_icon(shown_icon_, icon_color_())); }

}  // namespace quill::app::qt
