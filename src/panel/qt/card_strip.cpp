/*
 * Lays cards out side by side, paints them and turns mouse input into signals, with the horizontal
 * scroll bar's value as the single offset that geometry, hit testing and painting share. A change
 * of that value arrives in scrollContentsBy, where draw has the model build the cards of the new
 * range before the repaint; paintEvent then walks the built range. A press remembers its card, and
 * the move, release or double click that follows decides which signal goes out. Until set_cards
 * has supplied a model the strip counts as empty.
 */
#include "panel/qt/card_strip.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

#include "panel/qt/card_delegate.h"
#include "panel/card_frames.h"
#include "theme/qt/theme.h"

namespace quill::panel::qt {

CardStrip::CardStrip(QWidget* parent) : QAbstractItemView(parent) {
    setFocusPolicy(Qt::TabFocus);
    setFrameShape(QFrame::NoFrame);
    // The bars are hidden, but the horizontal one still holds the scroll offset, so its range and
    // value must be kept right.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollMode(ScrollPerPixel);
    // The selection model holds the selected card; the panel moves it, never the mouse.
    setSelectionMode(SingleSelection);
    setAutoScroll(false);
    setEditTriggers(NoEditTriggers);
    setMouseTracking(false);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
}

// setModel also gives the view its selection model, which select and selected work on; cards_
// keeps the same model under its own type.
void CardStrip::set_cards(CardModel* model) {
    cards_ = model;
    setModel(model);
}

double CardStrip::visible_x() const { return horizontalScrollBar()->value(); }

int CardStrip::horizontalOffset() const { return horizontalScrollBar()->value(); }

// Frames measure y from the bottom, so it is turned over here: in a height of 200, a frame at y 10
// that is 150 high gets its top at 40. Taking off the offset gives viewport coordinates.
QRectF CardStrip::card_rect(std::size_t index) const {
    double height = visible_height();
    panel::Rect frame = panel::card_frame(index, height);
    return QRectF(frame.x - visible_x(), height - frame.y - frame.height, frame.width, frame.height);
}

// A negative x is turned away first because it could not be cast to an unsigned index. With a
// pitch of 238 and an offset of 400, x = 100 gives 500 / 238, so card 2; the rectangle test then
// rejects points in the gap beside a card or above and below it.
std::optional<std::size_t> CardStrip::card_at(const QPoint& point) const {
    if (cards_ == nullptr || point.x() < 0) return std::nullopt;
    auto index = static_cast<std::size_t>(std::floor((point.x() + visible_x()) / panel::kCardPitch));
    if (index >= cards_->count() || !card_rect(index).contains(point)) return std::nullopt;
    return index;
}

QRect CardStrip::visualRect(const QModelIndex& index) const {
    if (!index.isValid()) return {};
    return card_rect(static_cast<std::size_t>(index.row())).toAlignedRect();
}

QModelIndex CardStrip::indexAt(const QPoint& point) const {
    auto index = card_at(point);
    if (!index) return {};
    return cards_->index(static_cast<int>(*index));
}

// Moves as little as possible: with 500 visible from offset 0, a span at 476 of width 238 ends at
// 714, so the offset becomes 214. A span already in view leaves it alone, and the scroll bar
// clamps the result to its range.
void CardStrip::scroll_rect_into_view(double x, double width) {
    double offset = visible_x();
    double visible = visible_width();
    if (x < offset)
        offset = x;
    else if (x + width > offset + visible)
        offset = x + width - visible;
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(offset)));
}

void CardStrip::scrollTo(const QModelIndex& index, ScrollHint) {
    if (!index.isValid()) return;
    panel::Rect reveal = panel::selection_reveal_rect(static_cast<std::size_t>(index.row()), visible_height());
    scroll_rect_into_view(reveal.x, reveal.width);
}

void CardStrip::updateGeometries() {
    std::size_t count = cards_ != nullptr ? cards_->count() : 0;
    int visible = static_cast<int>(visible_width());
    double document = panel::strip_document_width(count, visible);
    // Rounding the document up keeps its last fraction reachable: 1000.5 wide with 400 visible
    // gives a maximum of 601. When everything fits the maximum is 0. A shrinking range can lower
    // the value, which scrolls the strip and so reaches draw.
    horizontalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(document)) - visible));
    horizontalScrollBar()->setPageStep(visible);
    horizontalScrollBar()->setSingleStep(static_cast<int>(panel::kCardPitch / 4));
    QAbstractItemView::updateGeometries();
}

void CardStrip::scrollContentsBy(int, int) {
    // Scrolling brings other cards into view: build them before they are painted.
    if (auto drawn = draw(false); !drawn) emit build_failed(drawn.error());
    // draw returns early while the range is unchanged, yet the offset has moved, so the repaint is
    // asked for here as well.
    viewport()->update();
}

Result<> CardStrip::draw(bool force) {
    if (cards_ == nullptr) return {};
    panel::DrawnRange range = panel::drawn_range(visible_x(), visible_width(), cards_->count());
    if (!force && range == cards_->built_range()) return {};
    // Dropping the cards first makes build read their records again, even when the range is the
    // same.
    if (force) cards_->forget_cards();
    auto built = cards_->build(range);
    viewport()->update();
    return built;
}

void CardStrip::select(std::size_t index) {
    std::size_t count = cards_ != nullptr ? cards_->count() : 0;
    if (count > 0) {
        // An index past the end picks the last card: 9 of 5 cards becomes 4. The count check above
        // keeps count - 1 from wrapping round.
        QModelIndex chosen = cards_->index(static_cast<int>(std::min(index, count - 1)));
        selectionModel()->setCurrentIndex(chosen, QItemSelectionModel::ClearAndSelect);
        scrollTo(chosen);
    }
    viewport()->update();
}

std::size_t CardStrip::selected() const {
    QModelIndex current = selectionModel() != nullptr ? selectionModel()->currentIndex() : QModelIndex();
    return current.isValid() ? static_cast<std::size_t>(current.row()) : 0;
}

void CardStrip::scroll_to_start() { horizontalScrollBar()->setValue(0); }

bool CardStrip::selected_visible() const { return panel::card_visible(selected(), visible_x(), visible_width()); }

void CardStrip::set_unfiltered(bool unfiltered) {
    unfiltered_ = unfiltered;
    viewport()->update();
}

void CardStrip::set_searching(bool searching) {
    if (searching_ == searching) return;
    searching_ = searching;
    viewport()->update();
}

void CardStrip::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    bool dark = theme::qt::is_dark(palette());
    if (cards_ == nullptr || cards_->count() == 0) {
        if (!searching_) CardDelegate::paint_empty(painter, QRectF(viewport()->rect()), unfiltered_, dark);
        // An empty strip reports itself painted too, so a listener does not have to wait for the
        // first card.
        emit painted();
        return;
    }
    panel::DrawnRange range = cards_->built_range();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    std::size_t selected = this->selected();
    for (std::size_t index = range.first; index < range.end; ++index) {
        QRectF rect = card_rect(index);
        // The built range may reach past the view. Cards wholly beyond an edge are passed over,
        // while one cut by the edge is still painted.
        if (rect.right() < 0 || rect.left() > visible_width()) continue;
        option.rect = rect.toRect();
        // The state is set afresh for each card, or the selected card's flags would carry over to
        // those after it.
        option.state = QStyle::State_Enabled;
        if (index == selected) option.state |= QStyle::State_Selected;
        if (index == selected && hasFocus()) option.state |= QStyle::State_HasFocus;
        itemDelegate()->paint(&painter, option, cards_->index(static_cast<int>(index)));
    }
    emit painted();
}

void CardStrip::keyPressEvent(QKeyEvent* event) {
    // The window's key table serves the cards too; the item view's own moves and type-ahead
    // would go past it.
    event->ignore();
}

void CardStrip::focusInEvent(QFocusEvent* event) {
    QAbstractItemView::focusInEvent(event);
    viewport()->update();
}

void CardStrip::focusOutEvent(QFocusEvent* event) {
    QAbstractItemView::focusOutEvent(event);
    viewport()->update();
}

// The base class is not called, so a press leaves the selection alone. A left press beside the
// cards stores no card, and the move and release after it then do nothing.
void CardStrip::mousePressEvent(QMouseEvent* event) {
    auto index = card_at(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        if (index) emit card_context_menu(static_cast<int>(*index), event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    pressed_ = index;
    press_position_ = event->position().toPoint();
}

void CardStrip::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
    if ((event->position().toPoint() - press_position_).manhattanLength() < QApplication::startDragDistance()) return;
    int index = static_cast<int>(*pressed_);
    // Forgetting the press before the signal means one press asks for one drag at most, and the
    // release that ends it is not taken for a click.
    pressed_.reset();
    double_click_ = false;
    emit drag_requested(index);
}

void CardStrip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    auto index = card_at(event->position().toPoint());
    // pressed_ holds a card at this point, so equality also means that index holds one and can be
    // dereferenced below.
    bool same = index == pressed_;
    bool double_click = double_click_;
    pressed_.reset();
    double_click_ = false;
    // A click is a press and a release on the same card.
    if (same) emit card_clicked(static_cast<int>(*index), double_click);
}

// Qt sends this in place of the second press. A double click therefore emits card_clicked twice:
// with false at the first release, with true at the second.
void CardStrip::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = card_at(event->position().toPoint());
    press_position_ = event->position().toPoint();
    double_click_ = pressed_.has_value();
}

void CardStrip::wheelEvent(QWheelEvent* event) {
    // The strip only scrolls sideways: a mouse wheel moves it too.
    QPoint pixels = event->pixelDelta();
    // Pixel deltas are used as they come, along the stronger axis. Angle deltas are scaled so that
    // 120 moves one card pitch; multiplying before dividing keeps small steps, so 15 at a pitch of
    // 238 gives 29 rather than 0.
    int delta = 0;
    if (!pixels.isNull())
        delta = std::abs(pixels.x()) > std::abs(pixels.y()) ? pixels.x() : pixels.y();
    else
        delta = (std::abs(event->angleDelta().x()) > std::abs(event->angleDelta().y()) ? event->angleDelta().x()
                                                                                       : event->angleDelta().y()) *
                static_cast<int>(panel::kCardPitch) / 120;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta);
    event->accept();
}

}  // namespace quill::panel::qt
