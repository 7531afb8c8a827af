/*
 * Paints the cards of the strip from what CardModel has already built, and the message shown when
 * there are none. Painting reads no clip from the store: a row whose card is not built is left
 * blank. Frames come from the layout functions with y running up and are flipped into Qt's
 * coordinates just before use, card frames by the card's height and frames inside a box by that
 * box's height. The text helpers draw with the painter's current pen and font, so these are set
 * before each call.
 */
#include "panel/qt/card_delegate.h"

#include <QFontMetricsF>
#include <QPainterPath>

#include "clip/clip_builder.h"
#include "clip/color.h"
#include "panel/qt/drawing.h"
#include "panel/qt/symbols.h"
#include "panel/card_text.h"
#include "panel/panel_texts.h"
#include "theme/qt/surface.h"
#include "theme/qt/theme.h"
#include "app/qt/qt_text.h"

namespace quill::panel::qt {
namespace {

using panel::KindLook;

// Images and videos share one colour, and a colour clip takes the accent. Text leaves the switch
// and gets the secondary text colour, as would a value outside the enumeration.
theme::ColorPair kind_color(KindLook look) {
    switch (look) {
        case KindLook::Link: return theme::role::kKindLink;
        case KindLook::File: return theme::role::kKindFile;
        case KindLook::Rich: return theme::role::kKindRich;
        case KindLook::Color: return theme::role::kAccent;
        case KindLook::Image:
        case KindLook::Video: return theme::role::kKindImage;
        case KindLook::Text: break;
    }
    return theme::role::kSecondaryText;
}

// Unlike the colours, the symbols differ for every look, so an image and a video can still be told
// apart.
Symbol kind_symbol(KindLook look) {
    switch (look) {
        case KindLook::Link: return Symbol::Link;
        case KindLook::File: return Symbol::Document;
        case KindLook::Rich: return Symbol::TextFormat;
        case KindLook::Color: return Symbol::Palette;
        case KindLook::Image: return Symbol::Photo;
        case KindLook::Video: return Symbol::Film;
        case KindLook::Text: break;
    }
    return Symbol::TextLines;
}

// Unpacks 0xRRGGBB; the casts keep the low eight bits of each shift. 0x336699 gives red 0x33,
// green 0x66 and blue 0x99, and anything above bit 23 is dropped.
panel::Rgb rgb_of(theme::ColorPair pair, bool dark) {
    std::uint32_t value = pair.get(dark);
    return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value)};
}

QColor qcolor(panel::Rgb rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

void draw_symbol(QPainter& painter, const QRectF& rect, Symbol symbol, const QColor& color) {
    // The symbol is a square of whole pixels, as large as the shorter side allows, centred in the
    // rest: in a frame of 20 by 16.5 it is 16 wide, 2 from the left and 0.25 from the top.
    int size = static_cast<int>(std::min(rect.width(), rect.height()));
    QPixmap pixmap = symbol_pixmap(symbol, color, size, painter.device()->devicePixelRatioF());
    painter.drawPixmap(QPointF(rect.x() + (rect.width() - size) / 2, rect.y() + (rect.height() - size) / 2), pixmap);
}

// The picture fills the box as far as its proportions let it, centred.
void draw_thumbnail(QPainter& painter, const QRectF& box, const QImage& image) {
    // An image of 400 by 200 in a box of 100 by 100 becomes 100 by 50, with 25 free above and
    // below. An image smaller than the box is enlarged the same way.
    QSizeF fitted = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    QRectF target(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2, fitted.width(),
                  fitted.height());
    // The hint stays set on the painter; the restore() that ends the content box in paint() takes
    // it back.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, image);
}

}  // namespace

// The width is fixed, while the height is whatever the view offers in the option's rectangle, so
// the layout in paint() has to work from the actual height.
QSize CardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {static_cast<int>(panel::kCardPitch), option.rect.height()};
}

void CardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    auto* model = qobject_cast<const CardModel*>(index.model());
    // An invalid index has no model and ends here too, as does an index of a proxy placed over the
    // CardModel.
    if (model == nullptr) return;
    const Card* card = model->card(static_cast<std::size_t>(index.row()));
    // The row lies outside the range last built, or its clip could not be read. Both early returns
    // come before save(), so the painter's state stack stays balanced.
    if (card == nullptr) return;
    QPainter& painter = *p;
    const bool dark = theme::qt::is_dark(option.palette);
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const store::ClipRecord& record = card->record;
    const std::size_t row = static_cast<std::size_t>(index.row());
    const QRectF bounds = option.rect;
    const double h = bounds.height();
    const panel::CardFrames frames = panel::card_frames(h);
    // Card frames count from the card's bottom left corner. In a card 200 high, a frame at y 170
    // with height 20 has its top at 190 and so lands 10 below the card's upper edge, then moves to
    // the card's place in the strip.
    auto at = [&](const panel::Rect& rect) { return to_qt(rect, h).translated(bounds.topLeft()); };
    auto color = [&](theme::ColorPair pair) { return theme::qt::color(pair, dark); };
    // The words of the search, marked where they occur.
    const std::vector<std::string>& words = model->search_words();
    const QColor match_fill = color(theme::role::kMatchFill);
    // Ranges are byte offsets into this very text, so they fit only a string that equals it or
    // begins with it. Without a search there are no words and nothing is marked.
    auto marks = [&](std::string_view text) { return marks_of(text, panel::match_ranges(text, words), match_fill); };
    // A text as it wraps into `lines` lines of `rect`, from the lines of its first match.
    auto draw_matched = [&](const QRectF& rect, const std::string& text, int lines, bool anywhere) {
        // Estimated from the painter as it stands, so the font has to be set before draw_matched
        // is called.
        const std::size_t line_chars = chars_per_line(painter, rect.width());
        panel::MatchExcerpt shown =
            panel::match_excerpt(text, words, static_cast<std::size_t>(std::max(lines, 1)), line_chars);
        Marks marked = marks_of(shown.text, shown.ranges, match_fill);
        QString drawn = app::qt::qt_text(shown.text);
        // The line count is an estimate (wide letters, words carried to the next line): when the
        // first match still falls past what is drawn, the text starts at its line.
        if (!marked.ranges.empty() &&
            marked.ranges.front().second > wrapped_extent(painter, rect, drawn, lines, anywhere)) {
            // With 0 shown lines no line counts as in view, so the excerpt is cut even where the
            // estimate had the match fitting. Marks and string are made again because the cut
            // shifts every offset.
            shown = panel::match_excerpt(text, words, 0, line_chars);
            marked = marks_of(shown.text, shown.ranges, match_fill);
            drawn = app::qt::qt_text(shown.text);
        }
        draw_wrapped(painter, rect, drawn, lines, anywhere, &marked);
    };

    painter.save();
    // Selection shows in the second and third values: the accent instead of the border colour, and
    // 2 instead of 1.
    theme::SurfaceStyle surface{true, selected ? theme::role::kAccent : theme::role::kBorder, selected ? 2.0 : 1.0,
                                theme::role::kControlFill, 9};
    theme::qt::paint_surface(painter, bounds, surface, dark);
    // Focus is separate from selection, so a card can show both. The ring goes on after the
    // surface, which would otherwise cover it.
    if (option.state & QStyle::State_HasFocus) paint_focus_ring(painter, bounds, 9, dark);

    const KindLook look = panel::kind_look(record);
    const QColor tone = color(kind_color(look));
    draw_symbol(painter, at(frames.kind_icon), kind_symbol(look), tone);
    painter.setPen(tone);
    painter.setFont(ui_font(11, 0.34));
    {
        // The kind's label is not searched; a title or a file's name is.
        std::string header = panel::card_header(record);
        Marks header_marks = record.title.empty() && record.kind != clip::kFileKind ? Marks{} : marks(header);
        draw_line(painter, at(frames.header), app::qt::qt_text(header), Qt::ElideRight, Qt::AlignLeft | Qt::AlignVCenter,
                  &header_marks);
    }
    // The pin marks a clip that belongs to a space.
    if (record.space) draw_symbol(painter, at(frames.pin), Symbol::PinFilled, color(theme::role::kAccent));

    // The content box.
    const QRectF box = at(frames.content_box);
    const double box_height = frames.content_box.height;
    // Frames inside the content box count from the box's own bottom, so they are flipped by its
    // height; at() would flip them by the card's height and misplace them.
    auto in_box = [&](const panel::Rect& rect) { return to_qt(rect, box_height).translated(box.topLeft()); };
    QPainterPath box_path;
    box_path.addRoundedRect(box, 5, 5);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The thumbnail's presence is passed in because the record alone does not tell whether a
    // picture was read and decoded.
    panel::CardContent content = panel::card_content(record, !card->thumbnail.isNull());
    if (content == panel::CardContent::ColorSwatch) {
        clip::Rgba value = *clip::parse_hex_color(record.preview);
        // A clip's colour may be partly transparent. It is laid over the content box colour first,
        // so that the choice of black or white text below is made for the colour really seen.
        panel::Rgb fill = panel::composite(value, rgb_of(theme::role::kContentBox, dark));
        painter.fillPath(box_path, qcolor(fill));
        painter.setPen(panel::wants_dark_text(fill) ? Qt::black : Qt::white);
        painter.setFont(mono_font(23, 0.4));
        draw_line(painter, in_box(frames.color_label), app::qt::qt_text(panel::color_card_text(record)), Qt::ElideRight,
                  Qt::AlignCenter);
    } else {
        painter.fillPath(box_path, color(theme::role::kContentBox));
        // A second save() confines the clip path to the content box; without the matching
        // restore() the footer, which lies outside the path, would be cut away.
        painter.save();
        painter.setClipPath(box_path);
        switch (content) {
            case panel::CardContent::WebLink:
                painter.setPen(tone);
                painter.setFont(ui_font(18, 0.45));
                {
                    Marks host = marks(record.web_host);
                    // Eliding in the middle keeps both ends of a long host readable.
                    draw_line(painter, in_box(frames.web_host), app::qt::qt_text(record.web_host), Qt::ElideMiddle,
                              Qt::AlignLeft | Qt::AlignVCenter, &host);
                }
                painter.setPen(color(theme::role::kSecondaryText));
                painter.setFont(ui_font(12, 0));
                // An address has few spaces to break at, so its lines may break anywhere. For
                // these cards the body is the record's preview.
                draw_matched(in_box(frames.web_text), card->body, panel::kWebTextMaxLines, true);
                break;
            case panel::CardContent::Thumbnail: draw_thumbnail(painter, box, card->thumbnail); break;
            case panel::CardContent::ImagePlaceholder:
                draw_symbol(painter, in_box(frames.image_placeholder), Symbol::Photo,
                            color(theme::role::kSecondaryText));
                break;
            default:
                // A URL clip that did not count as a web link is drawn as plain text but keeps the
                // link colour.
                painter.setPen(
                    color(record.kind == clip::kUrlKind ? theme::role::kLinkText : theme::role::kPrimaryText));
                painter.setFont(ui_font(13, 0));
                // The body may already be an excerpt made by CardModel, which keeps no ranges, so
                // the matches are looked for again here.
                draw_matched(in_box(frames.text), card->body, frames.text_max_lines, false);
                break;
        }
        painter.restore();
    }

    // The footer: source icon, "{source}  ·  {age}", the quick-pick number.
    QPixmap icon = model->source_icon(record.bundle, 16, painter.device()->devicePixelRatioF());
    if (!icon.isNull()) painter.drawPixmap(at(frames.footer_icon).topLeft(), icon);
    QFont small = ui_font(11, 0);
    double footer_height = line_height(small);
    auto number = panel::quick_pick_label(row);
    QFont number_font = ui_font(11, 0.25);
    // Measured before the footer's text is laid out, because the label gets only the width the
    // number leaves. A row without a number counts as 0 wide.
    double number_width = number ? QFontMetricsF(number_font).horizontalAdvance(app::qt::qt_text(*number)) : 0;
    panel::Rect number_frame = panel::quick_pick_frame(line_height(number_font), number_width);
    double label_x = panel::footer_label_x(!icon.isNull());
    // The frame is centred on the footer line with y running up: a centre of 14 and a line height
    // of 13 give y 7.5.
    panel::Rect footer{label_x, frames.footer_centre_y - footer_height / 2,
                        panel::footer_label_width(row, !icon.isNull(), number_frame.width), footer_height};
    painter.setPen(color(theme::role::kSecondaryText));
    painter.setFont(small);
    {
        // The footer starts with the source, so its marks are the footer's.
        Marks source = marks(record.source);
        // The age is worked out at each paint, so it moves on only when the card is repainted.
        draw_line(painter, at(footer), app::qt::qt_text(panel::footer_text(record, clock_.now_ms())), Qt::ElideMiddle,
                  Qt::AlignLeft | Qt::AlignVCenter, &source);
    }
    if (number) {
        painter.setPen(color(selected ? theme::role::kAccent : theme::role::kSecondaryText));
        painter.setFont(number_font);
        draw_line(painter, at(number_frame), app::qt::qt_text(*number), Qt::ElideNone, Qt::AlignRight | Qt::AlignVCenter);
    }
    painter.restore();
}

// Static, since it needs neither a card nor the clock. The unfiltered flag picks symbol, title and
// hint together, so an empty history is never shown with the advice to change the search.
void CardDelegate::paint_empty(QPainter& painter, const QRectF& strip, bool unfiltered, bool dark) {
    panel::EmptyStateFrames frames = panel::empty_state_frames(strip.width(), strip.height());
    painter.save();
    QRectF box = to_qt(frames.box, strip.height()).translated(strip.topLeft());
    theme::qt::paint_surface(painter, box,
                         theme::SurfaceStyle{false, theme::role::kBorder, 0, theme::role::kControlFill, 9}, dark);
    auto in_box = [&](const panel::Rect& rect) { return to_qt(rect, frames.box.height).translated(box.topLeft()); };
    draw_symbol(painter, in_box(frames.icon), unfiltered ? Symbol::Clipboard : Symbol::MagnifyingGlass,
                theme::qt::color(theme::role::kAccent, dark));
    painter.setPen(theme::qt::color(theme::role::kPrimaryText, dark));
    painter.setFont(ui_font(18, 0.32));
    draw_line(painter, in_box(frames.title),
              app::qt::qt_text((unfiltered ? panel::texts::kEmptyHistory : panel::texts::kNothingFound).get()),
              Qt::ElideRight);
    painter.setPen(theme::qt::color(theme::role::kSecondaryText, dark));
    painter.setFont(ui_font(13, 0));
    draw_line(painter, in_box(frames.subtitle),
              app::qt::qt_text((unfiltered ? panel::texts::kEmptyHistoryHint : panel::texts::kNothingFoundHint).get()),
              Qt::ElideRight);
    painter.restore();
}

}  // namespace quill::panel::qt
