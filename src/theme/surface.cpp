/*
 * Gives views and buttons a rounded, optionally bordered background that follows the palette.
 * Setting a style runs apply_style(), which notes whether the palette is dark and schedules a
 * repaint; paintEvent() draws with the noted flag. A palette change comes through changeEvent() to
 * apply_style() again. Unstyled widgets are left to their Qt base class.
 */
#include "theme/surface.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "theme/theme.h"

namespace quill::theme {

void paint_surface(QPainter& painter, const QRectF& rect, const SurfaceStyle& style, bool dark) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    double width = style.border ? style.border_width : 0.0;
    // The border lies inside the bounds, as a clipped layer's does.
    QRectF inner = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    // Half the border can exceed the corner radius: radius 1 with a border of 4 would give -1, so
    // it stops at 0, a square corner.
    double radius = std::max(0.0, style.corner_radius - width / 2);
    QPainterPath path;
    path.addRoundedRect(inner, radius, radius);
    painter.fillPath(path, color(style.fill, dark));
    // A pen of width 0 would still draw a one-pixel line, hence the width test. Stroking last
    // keeps the border's inner half above the fill.
    if (style.border && width > 0) {
        painter.setPen(QPen(color(style.border_color, dark), width));
        painter.drawPath(path);
    }
}

SurfaceView::SurfaceView(QWidget* parent) : QWidget(parent) {}

void SurfaceView::set_surface_style(std::optional<SurfaceStyle> style) {
    style_ = style;
    apply_style();
}

void SurfaceView::apply_style() {
    applied_dark_ = is_dark(palette());
    // The painted corners leave the rest of the bounds to the parent.
    setAttribute(Qt::WA_TranslucentBackground, style_.has_value() && style_->corner_radius > 0);
    update();
}

void SurfaceView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && style_) apply_style();
}

void SurfaceView::paintEvent(QPaintEvent* event) {
    if (!style_) {
        QWidget::paintEvent(event);
        return;
    }
    QPainter painter(this);
    paint_surface(painter, QRectF(rect()), *style_, applied_dark_);
}

SurfaceButton::SurfaceButton(const QString& title, QWidget* parent) : QPushButton(title, parent) { setFlat(true); }

void SurfaceButton::set_surface_style(std::optional<SurfaceStyle> style) {
    style_ = style;
    apply_style();
}

// Also runs when the style was just cleared, so that the old surface is painted away.
void SurfaceButton::apply_style() {
    applied_dark_ = is_dark(palette());
    update();
}

void SurfaceButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && style_) apply_style();
}

void SurfaceButton::paintEvent(QPaintEvent* event) {
    if (!style_) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    // The surface goes first, under the label, with the same painter.
    paint_surface(painter, QRectF(rect()), *style_, applied_dark_);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.features |= QStyleOptionButton::Flat;
    painter.drawControl(QStyle::CE_PushButtonLabel, option);
}

}  // namespace quill::theme
