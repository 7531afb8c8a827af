#pragma once

#include <QAbstractListModel>
#include <QImage>
#include <QPixmap>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/error.h"
#include "panel/card_frames.h"
#include "platform/applications.h"
#include "store/records.h"
#include "store/sqlite.h"

namespace quill::panel::qt {

// A card that has been built: its record and, for pictures and files, its thumbnail.
struct Card {
    store::ClipRecord record;
    QImage thumbnail;
};

// The clips on show, by identifier. Only the cards of the drawn range are built (their
// records read, their thumbnails decoded); every other row is just an identifier, so a
// history of 100,000 clips costs what one of ten does.
class CardModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ClipIdRole = Qt::UserRole + 1 };

    CardModel(store::Connection& store, platform::Applications* icons, QObject* parent = nullptr);

    void set_clips(std::vector<std::int64_t> clips);
    // More of the same list, behind the rows already there; the built cards stay.
    void append_clips(std::span<const std::int64_t> more);
    const std::vector<std::int64_t>& clips() const { return clips_; }
    std::size_t count() const { return clips_.size(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    // Display: the header; tool tip and accessible text as the card says them. Rows outside
    // the drawn range answer nothing but their identifier.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Builds the cards of `range` and lets go of the others. A clip that has vanished is
    // skipped; a store error stops the building, the cards already built stay.
    Result<> build(panel::DrawnRange range);
    // Forgets every built card (after a reload or an action that changed records).
    void forget_cards();
    panel::DrawnRange built_range() const { return range_; }
    // The card of a row in the drawn range, or nothing.
    const Card* card(std::size_t row) const;
    std::size_t built_cards() const { return cards_.size(); }

    // The source application's icon, looked up once while the panel is open.
    QPixmap source_icon(const std::string& bundle, int size, qreal pixel_ratio);

private:
    store::Connection& store_;
    platform::Applications* icons_;
    std::vector<std::int64_t> clips_;
    panel::DrawnRange range_;
    std::unordered_map<std::int64_t, Card> cards_;
    std::map<std::string, QIcon> icons_by_bundle_;
};

}  // namespace quill::panel::qt
