/*
 * Supplies the settings window's icons, each from the desktop's icon theme if possible and
 * otherwise painted here. symbol_icon() asks theme_name() for a name, tries the theme, and falls
 * back to drawn(), which takes its colours from the theme of the given widget. A painted icon is
 * fixed once made, so a change of colours needs a new call.
 */
#include "settings/qt/symbols.h"

#include <QPainter>

#include "theme/qt/theme.h"

namespace quill::settings::qt {
namespace {

constexpr int kSize = 24;

QIcon drawn(Symbol symbol, const QWidget& widget) {
    // 48 by 48 pixels at a ratio of 2, so the drawing below works in 24 by 24 units and stays
    // sharp on dense screens.
    QPixmap pixmap(kSize * 2, kSize * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor ink = theme::qt::color(
        symbol == Symbol::MissingApplication ? theme::role::kSecondaryText : theme::role::kPrimaryText, widget);
    QPointF c(kSize / 2.0, kSize / 2.0);
    switch (symbol) {
        case Symbol::Add:
        case Symbol::Remove:
            painter.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(c + QPointF(-6, 0), c + QPointF(6, 0));
            if (symbol == Symbol::Add) painter.drawLine(c + QPointF(0, -6), c + QPointF(0, 6));
            break;
        case Symbol::Application:
        case Symbol::MissingApplication:
            painter.setPen(QPen(ink, 1.5, symbol == Symbol::Application ? Qt::SolidLine : Qt::DashLine));
            // A side of 24 - 7 = 17 from 3.5 ends at 20.5, leaving 3.5 units free all round.
            painter.drawRoundedRect(QRectF(3.5, 3.5, kSize - 7, kSize - 7), 5, 5);
            break;
    }
    return QIcon(pixmap);
}

const char* theme_name(Symbol symbol) {
    switch (symbol) {
        case Symbol::Add: return "list-add";
        case Symbol::Remove: return "list-remove";
        case Symbol::Application: return "application-x-executable";
        // No theme name, so a missing application always gets the dashed outline.
        case Symbol::MissingApplication: return nullptr;
    }
    return nullptr;
}

}  // namespace

QIcon symbol_icon(Symbol symbol, const QWidget& widget) {
    if (const char* name = theme_name(symbol)) {
        QIcon themed = QIcon::fromTheme(QString::fromLatin1(name));
        if (!themed.isNull()) return themed;
    }
    return drawn(symbol, widget);
}

}  // namespace quill::settings::qt
