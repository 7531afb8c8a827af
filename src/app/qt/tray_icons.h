#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

#include "app/status_menu.h"

namespace quill::app::qt {

// The product's single-colour template: a 256 × 256 SVG drawn in `currentColor`.
const QByteArray& template_icon_svg();

// The template at `size` pixels in `color`; a null image when the SVG cannot be drawn.
QImage template_image(int size, const QColor& color);
// The drawn variants: the template with a pause badge, or with an update arrow.
QImage status_image(app::StatusIcon icon, int size, const QColor& color);

// The tray's icon: the desktop theme's own paused and update icons where it has them,
// otherwise the drawn variants; always the template for the plain state.
QIcon status_icon(app::StatusIcon icon, const QColor& color);

}  // namespace quill::app::qt
