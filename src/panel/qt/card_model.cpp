/*
 * Presents the listing's clip ids as the rows of a Qt list and holds built cards for one range of
 * them, the part being drawn. Changes to the listing are bracketed by calls here: replacing_rows()
 * before and rows_replaced() after, or appending_rows() and rows_appended(). build() then reads
 * the clips of the range from the store, and data() and card() only look up what it left. Cards
 * are kept by clip id, not by row.
 */
#include "panel/qt/card_model.h"

#include "clip/clip_builder.h"
#include "clip/clip_text.h"
#include "core/unicode.h"
#include "panel/match_text.h"
#include "panel/card_text.h"
#include "app/qt/dialogs.h"
#include "app/qt/qt_text.h"

namespace quill::panel::qt {

CardModel::CardModel(store::Connection& store, platform::Applications* icons, const panel::CardListing& listing,
                     QObject* parent)
    : QAbstractListModel(parent), store_(store), icons_(icons), listing_(listing) {}

void CardModel::replacing_rows() { beginResetModel(); }

void CardModel::rows_replaced() {
    // The old cards go before endResetModel(), because views ask for data again as soon as it
    // signals and must not meet cards of the former list.
    cards_.clear();
    range_ = {};
    endResetModel();
}

void CardModel::appending_rows(std::size_t first, std::size_t count) {
    // Qt takes the last row inclusively: 10 rows from 20 on are rows 20 to 29. The count has to be
    // at least 1, or the last row would come before the first.
    beginInsertRows({}, static_cast<int>(first), static_cast<int>(first + count) - 1);
}

void CardModel::rows_appended() { endInsertRows(); }

int CardModel::rowCount(const QModelIndex& parent) const {
    // The rows of a flat list have no children, so a valid parent has none.
    return parent.isValid() ? 0 : static_cast<int>(clips().size());
}

QVariant CardModel::data(const QModelIndex& index, int role) const {
    const auto& clips = this->clips();
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= clips.size()) return {};
    // Answered before the card is looked up, so the id is available for rows that are not built.
    if (role == ClipIdRole) return QVariant::fromValue<qlonglong>(clips[static_cast<std::size_t>(index.row())]);
    const Card* built = card(static_cast<std::size_t>(index.row()));
    if (built == nullptr) return {};
    switch (role) {
        case Qt::DisplayRole: return app::qt::qt_text(panel::card_header(built->record));
        case Qt::ToolTipRole: return app::qt::qt_text(panel::card_tooltip(built->record));
        case Qt::AccessibleTextRole: return app::qt::qt_text(panel::card_accessible_name(built->record));
        default: return {};
    }
}

// The pointer holds only until the next build(), forget_cards() or rows_replaced(), which move or
// destroy the cards.
const Card* CardModel::card(std::size_t row) const {
    const auto& clips = this->clips();
    if (!range_.contains(row) || row >= clips.size()) return nullptr;
    auto found = cards_.find(clips[row]);
    return found == cards_.end() ? nullptr : &found->second;
}

void CardModel::forget_cards() {
    cards_.clear();
    range_ = {};
}

Result<> CardModel::build(panel::DrawnRange range) {
    const auto& clips = this->clips();
    // The end is clamped first and the start to it: with 10 clips, 8 to 15 becomes 8 to 10, and 12
    // to 15 becomes the empty range 10 to 10.
    range.end = std::min(range.end, clips.size());
    range.first = std::min(range.first, range.end);
    // Cards still in range are carried over, so going from rows 0–10 to 3–13, ends excluded, reads
    // three clips instead of ten.
    std::unordered_map<std::int64_t, Card> kept;
    for (std::size_t row = range.first; row < range.end; ++row)
        if (auto found = cards_.find(clips[row]); found != cards_.end())
            kept.emplace(found->first, std::move(found->second));
    cards_ = std::move(kept);
    range_ = range;
    for (std::size_t row = range.first; row < range.end; ++row) {
        std::int64_t id = clips[row];
        if (cards_.contains(id)) continue;
        auto record = store::read_clip(store_, id);
        // The range is already set and the cards read so far stay, so a later build() of it reads
        // only those still lacking.
        if (!record) return fail(record.error());
        if (!*record) continue;  // deleted since the list was read
        Card card{std::move(**record), {}, {}};
        card.body = card.record.web_host.empty() ? panel::card_body_text(card.record) : card.record.preview;
        if (auto beyond = text_beyond_preview(card); !beyond) return fail(beyond.error());
        // A thumbnail that cannot be read does not fail the build; the image stays null and the
        // card is drawn without it.
        if (card.record.kind == clip::kImageKind || card.record.kind == clip::kFileKind) {
            auto thumbnail = store::read_thumbnail(store_, id);
            if (thumbnail && !thumbnail->empty())
                card.thumbnail = QImage::fromData(thumbnail->data(), static_cast<int>(thumbnail->size()));
        }
        cards_.emplace(id, std::move(card));
    }
    return {};
}

Result<> CardModel::text_beyond_preview(Card& card) const {
    // A clip larger than this shows its start: reading all of it for every card in view would
    // hold up typing.
    constexpr std::int64_t kLongestRead = 1 << 20;
    // The lines around the match, about as much as a card shows.
    constexpr std::size_t kAround = 60;
    const store::ClipRecord& record = card.record;
    if (words_.empty() || record.kind == clip::kFileKind || record.kind == clip::kColorKind ||
        record.kind == clip::kImageKind || record.bytes > kLongestRead)
        return {};
    // Matched in what the card shows already, or only by the source or the bundle.
    if (!panel::match_ranges(card.body, words_).empty() || !panel::match_ranges(record.title, words_).empty() ||
        !panel::match_ranges(record.source, words_).empty())
        return {};
    // A preview below the limit is the whole text, so there is nothing further to search.
    if (unicode::count_chars(record.preview) < clip::kPreviewChars) return {};
    auto content = store::read_payload(store_, record.id);
    if (!content) return fail(content.error());
    std::string text = clip::clip_text(*content);
    // Cuts at the line before the match. In one unbroken paragraph of plain ASCII with the match
    // at byte 1000, that line starts at 900, and the excerpt at the next word unless a word starts
    // right there.
    panel::MatchExcerpt excerpt = panel::match_excerpt(text, words_, 0, kAround);
    // No word occurs in the content either, so the body stays the usual preview.
    if (excerpt.ranges.empty()) return {};
    card.body = std::string(unicode::prefix_chars(excerpt.text, clip::kPreviewChars));
    return {};
}

QPixmap CardModel::source_icon(const std::string& bundle, int size, qreal pixel_ratio) const {
    if (bundle.empty()) return {};
    auto found = icons_by_bundle_.find(bundle);
    if (found == icons_by_bundle_.end()) {
        // Only an application the desktop knows has an icon to show.
        std::optional<platform::InstalledApp> app = icons_ != nullptr ? icons_->find(bundle) : std::nullopt;
        QIcon icon = app && !app->icon.empty() ? app::qt::application_icon(app->icon) : QIcon();
        // An empty icon is remembered as well, so an unknown bundle is looked up only once.
        found = icons_by_bundle_.emplace(bundle, icon).first;
    }
    if (found->second.isNull()) return {};
    QPixmap pixmap = found->second.pixmap(QSize(size, size), pixel_ratio);
    return pixmap;
}

}  // namespace quill::panel::qt
