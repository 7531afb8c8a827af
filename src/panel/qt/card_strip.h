#pragma once

#include <QAbstractItemView>

#include <optional>

#include "core/error.h"
#include "panel/qt/card_model.h"

namespace quill::panel::qt {

// The horizontal strip of cards: a view over the card model that places card i at
// i × 238 points from the count alone, builds only the drawn range and paints only what
// is in view. Only Tab gives it the focus (a click leaves the caret in the search field); it
// then rings the selected card. Keys and the mouse become signals or go on to the window:
// what they mean is the panel's business.
class CardStrip final : public QAbstractItemView {
    Q_OBJECT
public:
    explicit CardStrip(QWidget* parent = nullptr);

    void set_cards(CardModel* model);
    CardModel* cards() const { return cards_; }

    // Builds the drawn range when forced or when scrolling changed it.
    Result<> draw(bool force);
    // Makes the card current in the selection model and scrolls it into view.
    void select(std::size_t index);
    // The current card of the selection model (0 when there is none).
    std::size_t selected() const;
    void scroll_to_start();
    // The strip's width follows the count of cards.
    void resize_strip() { updateGeometries(); }
    // Whether the selected card is at least partly in view.
    bool selected_visible() const;
    // For the empty state's wording.
    void set_unfiltered(bool unfiltered);
    // While the list is still being read, no cards yet is not "nothing found".
    void set_searching(bool searching);
    bool searching() const { return searching_; }
    double visible_x() const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

signals:
    void card_clicked(int index, bool double_click);
    void card_context_menu(int index, QPoint global);
    void drag_requested(int index);
    // Scrolling built cards and the store refused.
    void build_failed(const Error& error);
    // The strip has been drawn on screen.
    void painted();

protected:
    QModelIndex moveCursor(CursorAction, Qt::KeyboardModifiers) override { return {}; }
    int horizontalOffset() const override;
    int verticalOffset() const override { return 0; }
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect&, QItemSelectionModel::SelectionFlags) override {}
    QRegion visualRegionForSelection(const QItemSelection&) const override { return {}; }
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The strip's visible size; right after a resize, before the viewport has caught up.
    double visible_width() const { return contentsRect().width(); }
    double visible_height() const { return contentsRect().height(); }
    QRectF card_rect(std::size_t index) const;
    std::optional<std::size_t> card_at(const QPoint& point) const;
    void scroll_rect_into_view(double x, double width);

    CardModel* cards_ = nullptr;
    bool unfiltered_ = true;
    bool searching_ = false;
    std::optional<std::size_t> pressed_;
    QPoint press_position_;
    bool double_click_ = false;
};

}  // namespace quill::panel::qt
