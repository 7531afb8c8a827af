/*
 * Paints rounded, optionally bordered backgrounds behind Qt widgets. A widget hands its style to a
 * SurfaceLayer, which notes whether the palette is dark and asks for a repaint; the paint event
 * then uses that noted flag. Palette changes reach the layer through changeEvent(). With no style
 * set, the Qt base class paints instead.
 */
#include "theme/qt/surface.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "theme/qt/theme.h"

namespace quill::theme::qt {

void paint_surface(QPainter& painter, const QRectF& rect, const SurfaceStyle& style, bool dark) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    double width = style.border ? style.border_width : 0.0;
    // The border lies inside the bounds, as a clipped layer's does.
    QRectF inner = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    // The path follows the middle of the stroke, so radius 10 with a border of 2 gives 9 here, and
    // the stroke's outer edge comes back to 10.
    double radius = std::max(0.0, style.corner_radius - width / 2);
    QPainterPath path;
    path.addRoundedRect(inner, radius, radius);
    painter.fillPath(path, color(style.fill, dark));
    if (style.border && width > 0) {
        painter.setPen(QPen(color(style.border_color, dark), width));
        painter.drawPath(path);
    }
}

void SurfaceLayer::set(QWidget& widget, std::optional<SurfaceStyle> style) {
    style_ = style;
    apply(widget);
}

void SurfaceLayer::changed(QWidget& widget, const QEvent& event) {
    if (event.type() == QEvent::PaletteChange && style_) apply(widget);
}

void SurfaceLayer::apply(QWidget& widget) {
    applied_dark_ = is_dark(widget.palette());
    widget.update();
}

bool SurfaceLayer::paint(QWidget& widget) const {
    // Returns before a painter is opened, because the base class then opens its own on the same
    // widget.
    if (!style_) return false;
    QPainter painter(&widget);
    paint_surface(painter, QRectF(widget.rect()), *style_, applied_dark_);
    return true;
}

SurfaceView::SurfaceView(QWidget* parent) : QWidget(parent) {}

void SurfaceView::set_surface_style(std::optional<SurfaceStyle> style) {
    // Rounded corners leave the rest of the bounds to what is behind, also for a window.
    setAttribute(Qt::WA_TranslucentBackground, style.has_value() && style->corner_radius > 0);
    layer_.set(*this, style);
}

void SurfaceView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    layer_.changed(*this, *event);
}

void SurfaceView::paintEvent(QPaintEvent* event) {
    if (!layer_.paint(*this)) QWidget::paintEvent(event);
}

SurfaceButton::SurfaceButton(const QString& title, QWidget* parent) : QPushButton(title, parent) { setFlat(true); }

void SurfaceButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    layer_.changed(*this, *event);
}

void SurfaceButton::paintEvent(QPaintEvent* event) {
    if (!layer_.paint(*this)) {
        QPushButton::paintEvent(event);
        return;
    }
    // The layer's painter has ended by now, as a widget takes one painter at a time. Only the
    // label follows: a bevel would cover the surface.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.features |= QStyleOptionButton::Flat;
    painter.drawControl(QStyle::CE_PushButtonLabel, option);
}

}  // namespace quill::theme::qt
