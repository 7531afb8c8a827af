#include "panel/qt/drawing.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTextLayout>

#include <cmath>

namespace quill::panel::qt {

QRectF to_qt(const panel::Rect& rect, double parent_height) {
    panel::Rect top_down = panel::flipped(rect, parent_height);
    return {top_down.x, top_down.y, top_down.width, top_down.height};
}

namespace {

QFont::Weight weight_of(double weight) {
    if (weight < 0.1) return QFont::Normal;
    if (weight < 0.27) return QFont::Medium;
    if (weight < 0.37) return QFont::DemiBold;
    return QFont::Bold;
}

}  // namespace

QFont ui_font(double size, double weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(static_cast<int>(std::lround(size)));
    font.setWeight(weight_of(weight));
    return font;
}

QFont mono_font(double size, double weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(static_cast<int>(std::lround(size)));
    font.setWeight(weight_of(weight));
    return font;
}

double line_height(const QFont& font) { return std::ceil(QFontMetricsF(font).height()); }

void draw_line(QPainter& painter, const QRectF& rect, const QString& text, Qt::TextElideMode elide,
               Qt::Alignment alignment) {
    QFontMetricsF metrics(painter.font());
    QString shown = metrics.elidedText(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')), elide, rect.width());
    painter.drawText(rect, static_cast<int>(alignment) | Qt::TextSingleLine, shown);
}

void draw_wrapped(QPainter& painter, const QRectF& rect, const QString& text, int max_lines, bool anywhere) {
    if (max_lines <= 0 || rect.width() <= 0) return;
    QFontMetricsF metrics(painter.font());
    int fitting = static_cast<int>(std::floor((rect.height() + metrics.leading()) / metrics.lineSpacing()));
    int allowed = std::min(max_lines, std::max(fitting, 1));
    // The lines as they wrap, one more than can be shown to know whether text is left over.
    QStringList lines;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        if (lines.size() > allowed) break;
        QTextLayout layout(paragraph, painter.font());
        QTextOption option;
        option.setWrapMode(anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(rect.width());
            lines << paragraph.mid(line.textStart(), line.textLength());
            if (lines.size() > allowed) break;
        }
        layout.endLayout();
    }
    bool cut = lines.size() > allowed;
    double y = rect.top() + metrics.ascent();
    for (int i = 0; i < std::min<int>(allowed, static_cast<int>(lines.size())); ++i) {
        QString shown = lines[i];
        if (cut && i == allowed - 1) {
            // Text is left over: the last line shown ends in an ellipsis.
            const QString ellipsis(QChar(0x2026));
            shown = shown.trimmed();
            while (!shown.isEmpty() && metrics.horizontalAdvance(shown + ellipsis) > rect.width()) shown.chop(1);
            shown += ellipsis;
        }
        painter.drawText(QPointF(rect.left(), y), shown);
        y += metrics.lineSpacing();
    }
}

}  // namespace quill::panel::qt
