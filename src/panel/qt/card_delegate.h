#pragma once

#include <QAbstractItemDelegate>

#include "core/clock.h"
#include "panel/qt/card_model.h"

namespace quill::panel::qt {

// Paints one card: surface, kind icon and header, pin, the content box by kind, footer with
// the source and the age, the quick-pick number. The rectangle it is given is the card's.
class CardDelegate final : public QAbstractItemDelegate {
    Q_OBJECT
public:
    CardDelegate(Clock& clock, QObject* parent = nullptr) : QAbstractItemDelegate(parent), clock_(clock) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The strip with no cards: what to copy, or that nothing matches.
    static void paint_empty(QPainter& painter, const QRectF& strip, bool unfiltered, bool dark);

private:
    Clock& clock_;
};

}  // namespace quill::panel::qt
