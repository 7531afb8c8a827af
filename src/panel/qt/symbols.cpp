/*
 * Draws the panel's symbols from SVG fragments held in one table. symbol_pixmap() looks in a cache
 * first; on a miss svg_of() finds the fragment, wraps it in the stroked or filled root element and
 * puts in the tint, and QSvgRenderer paints the result. symbol_icon() collects such pixmaps in a
 * QIcon. The cache is a static without a lock and pixmaps belong to the GUI thread, so call both
 * functions from there.
 */
#include "panel/qt/symbols.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <array>

namespace quill::panel::qt {
namespace {

// 24 × 24 drawings; "C" stands for the tint.
constexpr const char* kStroke =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="C" stroke-width="2" )"
    R"(stroke-linecap="round" stroke-linejoin="round">)";
// With evenodd an inner outline cuts a hole, as the handle of the briefcase does.
constexpr const char* kFill =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="C" fill-rule="evenodd" stroke="none">)";

// body holds only the elements inside the root; filled picks which root goes in front.
struct Drawing {
    Symbol symbol;
    bool filled;
    const char* body;
};

// Looked up by symbol, so the order is free, but the array size has to grow with each new entry. A
// body can override the root's attributes, as Gear does with its stroke width.
constexpr std::array<Drawing, 18> kDrawings{{
    {Symbol::Link, false,
     R"(<path d="M10 14a4 4 0 0 0 5.66 0l3-3a4 4 0 0 0-5.66-5.66l-1 1"/>)"
     R"(<path d="M14 10a4 4 0 0 0-5.66 0l-3 3a4 4 0 0 0 5.66 5.66l1-1"/>)"},
    {Symbol::Document, false, R"(<path d="M6 2.5h8l4.5 4.5v14.5H6z"/><path d="M14 2.5V7h4.5"/>)"},
    {Symbol::TextFormat, false,
     R"(<path d="M2.5 19 7.5 5l5 14M4.3 14h6.4"/><circle cx="17.5" cy="15.5" r="3.5"/><path d="M21 11.5V19"/>)"},
    {Symbol::Palette, false,
     R"(<path d="M12 3a9 9 0 1 0 0 18c1.2 0 1.7-1 1.2-1.9-.6-1.1.2-2.3 1.4-2.3H17a4 4 0 0 0 4-4C21 7 17 3 12 3z"/>)"
     R"(<circle cx="7.5" cy="11" r="1"/><circle cx="10.5" cy="7" r="1"/><circle cx="15.5" cy="7.5" r="1"/>)"},
    {Symbol::Photo, false,
     R"(<rect x="3" y="5" width="18" height="14" rx="2"/><circle cx="8.5" cy="10" r="1.5"/>)"
     R"(<path d="m21 15-4.5-4.5L7 19"/>)"},
    {Symbol::Film, false,
     R"(<rect x="3" y="4" width="18" height="16" rx="2"/><path d="M7.5 4v16M16.5 4v16M3 9h4.5M3 15h4.5M16.5 9H21M16.5 15H21"/>)"},
    {Symbol::TextLines, false, R"(<path d="M4 6h16M4 10h11M4 14h16M4 18h11"/>)"},
    {Symbol::PinFilled, true, R"(<path d="M8.5 2h7l-1.2 6.2 4.2 4.3V15h-5.5v6.5L12 23l-1-1.5V15H5.5v-2.5l4.2-4.3z"/>)"},
    {Symbol::Clipboard, false,
     R"(<rect x="5" y="4" width="14" height="17.5" rx="2"/><path d="M9 4V2.5h6V4"/><path d="M8.5 10h7M8.5 14h7M8.5 18h4"/>)"},
    {Symbol::MagnifyingGlass, false, R"(<circle cx="10.5" cy="10.5" r="6.5"/><path d="m15.5 15.5 5.5 5.5"/>)"},
    {Symbol::Gear, false,
     R"(<path d="M19.81 10.29 22.41 10.64 22.41 13.36 19.81 13.71 18.74 16.31 20.32 18.40 18.40 20.32 16.31 18.74 )"
     R"(13.71 19.81 13.36 22.41 10.64 22.41 10.29 19.81 7.69 18.74 5.60 20.32 3.68 18.40 5.26 16.31 4.19 13.71 )"
     R"(1.59 13.36 1.59 10.64 4.19 10.29 5.26 7.69 3.68 5.60 5.60 3.68 7.69 5.26 10.29 4.19 10.64 1.59 13.36 1.59 )"
     R"(13.71 4.19 16.31 5.26 18.40 3.68 20.32 5.60 18.74 7.69Z" stroke-width="1.6"/><circle cx="12" cy="12" r="3"/>)"},
    {Symbol::Sidebar, false,
     R"(<rect x="3" y="4.5" width="18" height="15" rx="2.5"/><path d="M9.5 4.5v15M5.5 8.5h2M5.5 11.5h2"/>)"},
    {Symbol::Plus, false, R"(<path d="M12 5v14M5 12h14"/>)"},
    {Symbol::History, false,
     R"(<path d="M3.5 12a8.5 8.5 0 1 0 2.5-6L3.5 8.5"/><path d="M3.5 3.5v5h5"/><path d="M12 7.5V12l3 2"/>)"},
    {Symbol::PersonFilled, true,
     R"(<circle cx="12" cy="7.5" r="4.5"/><path d="M3.5 21.5c0-4.7 3.8-8 8.5-8s8.5 3.3 8.5 8z"/>)"},
    {Symbol::BriefcaseFilled, true,
     R"(<path d="M9 3.5h6a1.5 1.5 0 0 1 1.5 1.5V7H20a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2V9a2 2 0 0 1 2-2h3.5V5 )"
     R"(A1.5 1.5 0 0 1 9 3.5zm0 1.5v2h6V5z"/>)"},
    {Symbol::StarFilled, true,
     R"(<path d="m12 2.5 2.9 6 6.6.9-4.8 4.6 1.2 6.5L12 17.4l-5.9 3.1 1.2-6.5-4.8-4.6 6.6-.9z"/>)"},
    {Symbol::Bookmark, false, R"(<path d="M6.5 3h11v18L12 17l-5.5 4z"/>)"},
}};

// A symbol missing from the table gives empty data, which renders nothing and leaves the pixmap
// transparent.
QByteArray svg_of(Symbol symbol, const QColor& color) {
    for (const Drawing& drawing : kDrawings) {
        if (drawing.symbol != symbol) continue;
        QByteArray svg = QByteArray(drawing.filled ? kFill : kStroke) + drawing.body + "</svg>";
        // The quotes are part of the pattern, so the curve command C inside a path stays
        // untouched. HexRgb writes pure red as #ff0000, without alpha.
        return svg.replace("\"C\"", "\"" + color.name(QColor::HexRgb).toLatin1() + "\"");
    }
    return {};
}

}  // namespace

QPixmap symbol_pixmap(Symbol symbol, const QColor& color, int size, qreal pixel_ratio) {
    static QHash<QString, QPixmap> cache;
    // Every input that changes the pixels is in the key: Plus in pure red, size 16 at ratio 2
    // gives 12/4294901760/16/2.
    QString key =
        QStringLiteral("%1/%2/%3/%4").arg(static_cast<int>(symbol)).arg(color.rgba()).arg(size).arg(pixel_ratio);
    if (auto found = cache.constFind(key); found != cache.constEnd()) return *found;
    QPixmap pixmap(QSize(size, size) * pixel_ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(svg_of(symbol, color));
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    // Until here the painter worked in device pixels, 34 by 34 for size 17 at ratio 2; from now on
    // Qt lays them out as 17.
    pixmap.setDevicePixelRatio(pixel_ratio);
    cache.insert(key, pixmap);
    return pixmap;
}

QIcon symbol_icon(Symbol symbol, const QColor& color, int size) {
    QIcon icon;
    // QIcon picks between the two for the screen it draws on.
    for (qreal ratio : {1.0, 2.0}) icon.addPixmap(symbol_pixmap(symbol, color, size, ratio));
    return icon;
}

}  // namespace quill::panel::qt
