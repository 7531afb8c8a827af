#include "app/qt/tray_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace quill::app::qt {
namespace {

// Two stacked cards, the front one with three lines of text cut out of it.
constexpr char kTemplateSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 256">
<path fill="currentColor" d="M96 24H208A24 24 0 0 1 232 48V160A24 24 0 0 1 208 184V56H72V48A24 24 0 0 1 96 24Z"/>
<path fill="currentColor" fill-rule="evenodd" d="M56 72H168A24 24 0 0 1 192 96V208A24 24 0 0 1 168 232H56A24 24 0 0 1 32 208V96A24 24 0 0 1 56 72Z
M72 112H152A8 8 0 0 1 152 128H72A8 8 0 0 1 72 112Z
M72 144H136A8 8 0 0 1 136 160H72A8 8 0 0 1 72 144Z
M72 176H112A8 8 0 0 1 112 192H72A8 8 0 0 1 72 176Z"/>
</svg>
)svg";

constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64};

// A badge in the lower right corner, cut free of the template so it reads at 16 pixels.
void draw_badge(QImage& image, app::StatusIcon icon, const QColor& color) {
    const double size = image.width();
    const QRectF badge(size * 0.46, size * 0.46, size * 0.54, size * 0.54);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(badge.adjusted(-size * 0.06, -size * 0.06, size * 0.06, size * 0.06));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setBrush(color);
    painter.drawEllipse(badge);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    const QPointF centre = badge.center();
    const double unit = badge.width() / 10;
    if (icon == app::StatusIcon::Paused) {
        painter.drawRect(QRectF(centre.x() - 2.5 * unit, centre.y() - 3 * unit, 1.8 * unit, 6 * unit));
        painter.drawRect(QRectF(centre.x() + 0.7 * unit, centre.y() - 3 * unit, 1.8 * unit, 6 * unit));
    } else {
        QPainterPath arrow;
        arrow.moveTo(centre.x() - 1 * unit, centre.y() - 3.5 * unit);
        arrow.lineTo(centre.x() + 1 * unit, centre.y() - 3.5 * unit);
        arrow.lineTo(centre.x() + 1 * unit, centre.y());
        arrow.lineTo(centre.x() + 3 * unit, centre.y());
        arrow.lineTo(centre.x(), centre.y() + 3.5 * unit);
        arrow.lineTo(centre.x() - 3 * unit, centre.y());
        arrow.lineTo(centre.x() - 1 * unit, centre.y());
        arrow.closeSubpath();
        painter.drawPath(arrow);
    }
}

}  // namespace

const QByteArray& template_icon_svg() {
    static const QByteArray svg(kTemplateSvg);
    return svg;
}

QImage template_image(int size, const QColor& color) {
    QByteArray svg = template_icon_svg();
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) return {};
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size, size));
    return image;
}

QImage status_image(app::StatusIcon icon, int size, const QColor& color) {
    QImage image = template_image(size, color);
    if (image.isNull() || icon == app::StatusIcon::Template) return image;
    draw_badge(image, icon, color);
    return image;
}

QIcon status_icon(app::StatusIcon icon, const QColor& color) {
    if (icon == app::StatusIcon::Paused && QIcon::hasThemeIcon("media-playback-pause"))
        return QIcon::fromTheme("media-playback-pause");
    if (icon == app::StatusIcon::UpdateAvailable && QIcon::hasThemeIcon("software-update-available"))
        return QIcon::fromTheme("software-update-available");
    QIcon result;
    for (int size : kIconSizes) {
        QImage image = status_image(icon, size, color);
        if (!image.isNull()) result.addPixmap(QPixmap::fromImage(image));
    }
    // Without the SVG renderer the desktop's generic copy icon stands in.
    if (result.isNull()) return QIcon::fromTheme("edit-copy");
    return result;
}

}  // namespace quill::app::qt
