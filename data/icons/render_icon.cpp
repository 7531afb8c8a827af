// Renders the application icon's SVG to one square PNG: render_icon ICON.svg SIZE OUT.png
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "Usage: render_icon ICON.svg SIZE OUT.png\n");
        return 1;
    }
    bool is_number = false;
    int size = QByteArray(argv[2]).toInt(&is_number);
    // toInt clears the flag for text such as "48px". The upper bound keeps the canvas at 4096 x
    // 4096 pixels of 4 bytes, 64 MiB.
    if (!is_number || size < 1 || size > 4096) {
        std::fprintf(stderr, "Error: '%s' is not an icon size\n", argv[2]);
        return 1;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "Error: cannot read the icon '%s'\n", argv[1]);
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialized pixels; without this, whatever the drawing leaves uncovered
    // would be noise.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // With no bounds given, the drawing is scaled to fill the whole square.
    renderer.render(&painter);
    // Painting has to be finished before the image is saved.
    painter.end();
    if (!image.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "Error: cannot write '%s'\n", argv[3]);
        return 1;
    }
    return 0;
}
