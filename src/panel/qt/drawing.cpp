/*
 * Supplies the fonts, focus ring, search marks and text drawing for the panel. Marks begin as byte
 * ranges in UTF-8; marks_of turns them into QString positions, and draw_line and draw_wrapped fill
 * their boxes before the text goes on top. Shortened single lines pass their marks through
 * elided_marks. Wrapped text is measured and drawn through the same two helpers, so wrapped_extent
 * agrees with what draw_wrapped shows for equal arguments. Metrics come from the painter's font,
 * which callers must set beforehand.
 */
#include "panel/qt/drawing.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTextLayout>

#include <cmath>

#include "theme/qt/theme.h"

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
    // Qt takes whole pixel sizes above zero, so 12.5 becomes 13 and a size below 0.5 would not be
    // accepted.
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

void paint_focus_ring(QPainter& painter, const QRectF& rect, double radius, bool dark) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(theme::qt::color(theme::role::kAccent, dark), 2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen is 2 wide and centred on its path, so a path 2.5 outside the rectangle inks from 1.5
    // to 3.5 and leaves a gap of 1.5 around the card.
    painter.drawRoundedRect(rect.adjusted(-2.5, -2.5, 2.5, 2.5), radius + 2, radius + 2);
    painter.restore();
}

double line_height(const QFont& font) { return std::ceil(QFontMetricsF(font).height()); }

// Ranges must come in ascending order and begin and end on whole characters. In "café bar" the
// bytes 6 to 9 become positions 5 to 8, since "é" takes two bytes but one QString unit.
Marks marks_of(std::string_view text, std::span<const panel::TextRange> ranges, const QColor& fill) {
    Marks marks{{}, fill};
    std::size_t done = 0;
    qsizetype position = 0;
    for (const panel::TextRange& range : ranges) {
        // A range that overlaps an accepted one or runs past the text is skipped, leaving done and
        // position as they were for the next.
        if (range.begin < done || range.end > text.size()) continue;
        position += QString::fromUtf8(text.data() + done, static_cast<qsizetype>(range.begin - done)).size();
        qsizetype length =
            QString::fromUtf8(text.data() + range.begin, static_cast<qsizetype>(range.end - range.begin)).size();
        marks.ranges.emplace_back(position, position + length);
        position += length;
        done = range.end;
    }
    return marks;
}

namespace {

// Fills the marks that fall on a line of `shown`, which is `text` from `start` on, drawn
// from `left` with its baseline at `baseline`.
void fill_marks(QPainter& painter, const QFontMetricsF& metrics, const QString& shown, qsizetype start, double left,
                double baseline, const Marks& marks) {
    qsizetype end = start + shown.size();
    for (auto [from, to] : marks.ranges) {
        // A mark that crosses a line break gets a box on each line it touches. On a line of 5
        // characters starting at 10, a mark from 12 to 20 is clipped to 12 to 15, which is 2 to 5
        // within the line.
        from = std::max(from, start);
        to = std::min(to, end);
        if (from >= to) continue;
        double x0 = left + metrics.horizontalAdvance(shown.left(from - start));
        double x1 = left + metrics.horizontalAdvance(shown.left(to - start));
        QRectF box(x0 - 1, baseline - metrics.ascent() - 1, x1 - x0 + 2, metrics.height() + 1);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(marks.fill);
        painter.drawRoundedRect(box, 2.5, 2.5);
        painter.restore();
    }
}

}  // namespace

// Splits each mark into its visible pieces. With "abcdefghij" shown as "abc…hij", a mark from 2 to
// 8 becomes 2 to 3 in the head, 3 to 4 on the ellipsis and 4 to 5 in the tail. A mark hidden
// entirely by the cut still colours the ellipsis.
Marks elided_marks(const QString& flat, const QString& shown, const Marks& marks) {
    if (shown == flat) return marks;
    // What is left of the line: a head and a tail of it, the ellipsis between them.
    qsizetype head = 0;
    while (head < shown.size() && head < flat.size() && shown[head] == flat[head]) ++head;
    qsizetype tail = 0;
    // The tail may only use characters the head has not claimed, so repeated letters are not
    // counted twice.
    while (tail < shown.size() - head && tail < flat.size() - head &&
           shown[shown.size() - 1 - tail] == flat[flat.size() - 1 - tail])
        ++tail;
    const qsizetype cut_end = flat.size() - tail;           // the tail's start in `flat`
    const qsizetype ellipsis_end = shown.size() - tail;     // the tail's start in `shown`
    Marks out{{}, marks.fill};
    for (auto [from, to] : marks.ranges) {
        if (from < head) out.ranges.emplace_back(from, std::min(to, head));
        if (to > head && from < cut_end && head < ellipsis_end) out.ranges.emplace_back(head, ellipsis_end);
        if (to > cut_end)
            out.ranges.emplace_back(ellipsis_end + std::max(from, cut_end) - cut_end, ellipsis_end + to - cut_end);
    }
    return out;
}

void draw_line(QPainter& painter, const QRectF& rect, const QString& text, Qt::TextElideMode elide,
               Qt::Alignment alignment, const Marks* marks) {
    QFontMetricsF metrics(painter.font());
    // One space replaces one newline, which keeps every mark's position valid.
    QString flat = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString shown = metrics.elidedText(flat, elide, rect.width());
    if (marks != nullptr && !marks->ranges.empty() && (alignment & Qt::AlignLeft)) {
        // This baseline is that of vertically centred text, so a caller that passes marks must
        // align the text that way for the boxes to sit behind their words.
        double baseline = rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent();
        fill_marks(painter, metrics, shown, 0, rect.left(), baseline, elided_marks(flat, shown, *marks));
    }
    painter.drawText(rect, static_cast<int>(alignment) | Qt::TextSingleLine, shown);
}

std::size_t chars_per_line(const QPainter& painter, double width) {
    double average = QFontMetricsF(painter.font()).averageCharWidth();
    // An estimate from the average width: 200 over 7 gives 28. The floor of 1 covers narrow widths
    // and fonts that report no average.
    return average > 0 ? static_cast<std::size_t>(std::max(width / average, 1.0)) : 1;
}

namespace {

// `text` wrapped into the lines `rect` shows (at most `max_lines`), one more when text is left
// over; for each, its text and where it starts in `text`.
struct WrappedLines {
    QStringList lines;
    QList<qsizetype> starts;
    int allowed = 0;
    // When set, lines holds one entry more than allowed, and that entry is not to be drawn.
    bool cut = false;
};

WrappedLines wrap_lines(const QFont& font, const QRectF& rect, const QString& text, int max_lines, bool anywhere) {
    WrappedLines out;
    QFontMetricsF metrics(font);
    // The last line needs no leading below it, so one is added to the height: 50 high with leading
    // 2 and spacing 13 fits 4 lines, not 3. Even a rectangle too low for one line is allowed one.
    int fitting = static_cast<int>(std::floor((rect.height() + metrics.leading()) / metrics.lineSpacing()));
    out.allowed = std::min(max_lines, std::max(fitting, 1));
    qsizetype paragraph_start = 0;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        if (out.lines.size() > out.allowed) break;
        qsizetype here = paragraph_start;
        // The 1 counts the newline that split removed: in "ab\ncd" the second paragraph starts at
        // 3.
        paragraph_start += paragraph.size() + 1;
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(rect.width());
            out.lines << paragraph.mid(line.textStart(), line.textLength());
            out.starts << here + line.textStart();
            // One line beyond the limit proves that text is left over, so the rest of a long text
            // need not be laid out.
            if (out.lines.size() > out.allowed) break;
        }
        layout.endLayout();
    }
    out.cut = out.lines.size() > out.allowed;
    return out;
}

const QString kEllipsis(QChar(0x2026));

// The last line shown when text is left over: trimmed, then shortened until its ellipsis fits.
// Returns how many leading spaces were dropped.
qsizetype cut_last_line(const QFontMetricsF& metrics, double width, QString& shown) {
    qsizetype lead = 0;
    while (lead < shown.size() && shown[lead].isSpace()) ++lead;
    // Spaces are counted before they are trimmed, because the caller must move the line's start by
    // that many. If not even the ellipsis fits, shown ends up empty.
    shown = shown.trimmed();
    while (!shown.isEmpty() && metrics.horizontalAdvance(shown + kEllipsis) > width) shown.chop(1);
    return lead;
}

}  // namespace

qsizetype wrapped_extent(const QPainter& painter, const QRectF& rect, const QString& text, int max_lines,
                         bool anywhere) {
    if (max_lines <= 0 || rect.width() <= 0) return 0;
    WrappedLines wrapped = wrap_lines(painter.font(), rect, text, max_lines, anywhere);
    if (!wrapped.cut) return text.size();
    QString last = wrapped.lines[wrapped.allowed - 1];
    qsizetype lead = cut_last_line(QFontMetricsF(painter.font()), rect.width(), last);
    // The position in text just after the last character shown, ellipsis not counted: a line
    // starting at 40 with 1 space dropped and 12 characters kept gives 53.
    return wrapped.starts[wrapped.allowed - 1] + lead + last.size();
}

void draw_wrapped(QPainter& painter, const QRectF& rect, const QString& text, int max_lines, bool anywhere,
                  const Marks* marks) {
    if (max_lines <= 0 || rect.width() <= 0) return;
    QFontMetricsF metrics(painter.font());
    WrappedLines wrapped = wrap_lines(painter.font(), rect, text, max_lines, anywhere);
    // drawText at a point takes the baseline, hence the ascent below the top edge.
    double y = rect.top() + metrics.ascent();
    for (int i = 0; i < std::min<int>(wrapped.allowed, static_cast<int>(wrapped.lines.size())); ++i) {
        QString shown = wrapped.lines[i];
        qsizetype start = wrapped.starts[i];
        QString kept = shown;
        if (wrapped.cut && i == wrapped.allowed - 1) {
            // Text is left over: the last line shown ends in an ellipsis.
            start += cut_last_line(metrics, rect.width(), shown);
            // Marks are measured on the text without its ellipsis, which has no position in the
            // full text.
            kept = shown;
            shown += kEllipsis;
        }
        if (marks != nullptr) fill_marks(painter, metrics, kept, start, rect.left(), y, *marks);
        painter.drawText(QPointF(rect.left(), y), shown);
        y += metrics.lineSpacing();
    }
}

}  // namespace quill::panel::qt
