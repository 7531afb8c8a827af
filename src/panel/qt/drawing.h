#pragma once

#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QString>

#include "panel/geometry.h"

// Drawing helpers shared by the panel's painted parts.
namespace quill::panel::qt {

// A frame of the layout rules (bottom-up, inside a parent `parent_height` tall) in Qt's
// top-down coordinates: the one place the panel turns the y axis over.
QRectF to_qt(const panel::Rect& rect, double parent_height);

// The system font at `size` device-independent pixels, with a weight on the scale of the
// layout rules (0 regular … 0.4 bold).
QFont ui_font(double size, double weight);
QFont mono_font(double size, double weight);

// One line, cut with an ellipsis where it does not fit.
void draw_line(QPainter& painter, const QRectF& rect, const QString& text, Qt::TextElideMode elide,
               Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

// Wrapped at words (or anywhere, with `anywhere`) into at most `max_lines` lines from the
// top of `rect`; the last line shown ends in an ellipsis when text is left over.
void draw_wrapped(QPainter& painter, const QRectF& rect, const QString& text, int max_lines, bool anywhere);

// The height a line of the font needs.
double line_height(const QFont& font);

}  // namespace quill::panel::qt
