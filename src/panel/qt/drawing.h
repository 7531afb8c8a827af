#pragma once

#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "panel/match_text.h"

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

// Places of a drawn text filled behind its letters (the words a search matched), in
// positions of the QString drawn.
struct Marks {
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    QColor fill;
};
// The byte ranges of a UTF-8 `text` as positions of the same text made a QString.
Marks marks_of(std::string_view text, std::span<const panel::TextRange> ranges, const QColor& fill);

// The marks of `flat` as positions of `shown`, the same line cut with an ellipsis at its end or
// in its middle: the marks on what is left, and the ellipsis where a mark falls in the cut.
Marks elided_marks(const QString& flat, const QString& shown, const Marks& marks);

// One line, cut with an ellipsis where it does not fit. Marks show on a left-aligned line.
void draw_line(QPainter& painter, const QRectF& rect, const QString& text, Qt::TextElideMode elide,
               Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, const Marks* marks = nullptr);

// Wrapped at words (or anywhere, with `anywhere`) into at most `max_lines` lines from the
// top of `rect`; the last line shown ends in an ellipsis when text is left over.
void draw_wrapped(QPainter& painter, const QRectF& rect, const QString& text, int max_lines, bool anywhere,
                  const Marks* marks = nullptr);

// How much of `text` draw_wrapped shows: the position in `text` where what is left over begins.
qsizetype wrapped_extent(const QPainter& painter, const QRectF& rect, const QString& text, int max_lines,
                         bool anywhere);

// About how many characters of the painter's font a line of `width` holds.
std::size_t chars_per_line(const QPainter& painter, double width);

// The keyboard focus around a control of `rect` with corners of `radius`: an accent ring
// just outside it.
void paint_focus_ring(QPainter& painter, const QRectF& rect, double radius, bool dark);

// The height a line of the font needs.
double line_height(const QFont& font);

}  // namespace quill::panel::qt
