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
#include "panel/card_listing.h"
#include "panel/card_frames.h"
#include "platform/applications.h"
#include "store/records.h"
#include "store/sqlite.h"

namespace quill::panel::qt {

// A card that has been built: its record and, for pictures and files, its thumbnail.
struct Card {
    store::ClipRecord record;
    QImage thumbnail;
    // The text of a text or link card: from the start, or, when a search matched only
    // further on than the record's text reaches, "…" and the lines around the first match.
    std::string body;
};

// The listing's clips as rows. Only the cards of the drawn range are built (their records
// read, their thumbnails decoded); every other row is just an identifier, so a history of
// 100,000 clips costs what one of ten does.
class CardModel final : public QAbstractListModel, public panel::ListingRows {
    Q_OBJECT
public:
    enum Role { ClipIdRole = Qt::UserRole + 1 };

    CardModel(store::Connection& store, platform::Applications* icons, const panel::CardListing& listing,
              QObject* parent = nullptr);

    const std::vector<std::int64_t>& clips() const { return listing_.clips(); }
    std::size_t count() const { return clips().size(); }

    // The words of the search on show, lower-cased, for marking them on the cards.
    void set_search_words(std::vector<std::string> words) { words_ = std::move(words); }
    const std::vector<std::string>& search_words() const { return words_; }

    // panel::ListingRows: a new list drops the built cards; rows behind keep them.
    void replacing_rows() override;
    void rows_replaced() override;
    void appending_rows(std::size_t first, std::size_t count) override;
    void rows_appended() override;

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
    QPixmap source_icon(const std::string& bundle, int size, qreal pixel_ratio) const;

private:
    // For a card that matched beyond its record's text: the lines around the match.
    Result<> text_beyond_preview(Card& card) const;

    store::Connection& store_;
    platform::Applications* icons_;
    const panel::CardListing& listing_;
    panel::DrawnRange range_;
    std::unordered_map<std::int64_t, Card> cards_;
    // Filled while drawing, which only reads the model.
    mutable std::map<std::string, QIcon> icons_by_bundle_;
    std::vector<std::string> words_;
};

}  // namespace quill::panel::qt
