#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// The panel's icons: small line drawings of our own, one table, tinted at draw time.
namespace quill::panel::qt {

enum class Symbol {
    Link,
    Document,
    TextFormat,
    Palette,
    Photo,
    Film,
    TextLines,
    PinFilled,
    Clipboard,
    MagnifyingGlass,
    Gear,
    Sidebar,
    Plus,
    History,
    PersonFilled,
    BriefcaseFilled,
    StarFilled,
    Bookmark,
};

// `size` in device-independent pixels; sharp on screens of any pixel ratio.
QPixmap symbol_pixmap(Symbol symbol, const QColor& color, int size, qreal pixel_ratio);
QIcon symbol_icon(Symbol symbol, const QColor& color, int size);

}  // namespace quill::panel::qt
