#include "panel/qt/card_model.h"

#include "clip/clip_builder.h"
#include "panel/card_text.h"
#include "app/qt/dialogs.h"

namespace quill::panel::qt {

CardModel::CardModel(store::Connection& store, platform::Applications* icons, QObject* parent)
    : QAbstractListModel(parent), store_(store), icons_(icons) {}

void CardModel::set_clips(std::vector<std::int64_t> clips) {
    beginResetModel();
    clips_ = std::move(clips);
    cards_.clear();
    range_ = {};
    endResetModel();
}

void CardModel::append_clips(std::span<const std::int64_t> more) {
    if (more.empty()) return;
    int first = static_cast<int>(clips_.size());
    beginInsertRows({}, first, first + static_cast<int>(more.size()) - 1);
    clips_.insert(clips_.end(), more.begin(), more.end());
    endInsertRows();
}

int CardModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(clips_.size());
}

QVariant CardModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= clips_.size()) return {};
    if (role == ClipIdRole) return QVariant::fromValue<qlonglong>(clips_[static_cast<std::size_t>(index.row())]);
    const Card* built = card(static_cast<std::size_t>(index.row()));
    if (built == nullptr) return {};
    switch (role) {
        case Qt::DisplayRole: return app::qt::qt_text(panel::card_header(built->record));
        case Qt::ToolTipRole: return app::qt::qt_text(panel::card_tooltip(built->record));
        case Qt::AccessibleTextRole: return app::qt::qt_text(panel::card_accessible_name(built->record));
        default: return {};
    }
}

const Card* CardModel::card(std::size_t row) const {
    if (!range_.contains(row) || row >= clips_.size()) return nullptr;
    auto found = cards_.find(clips_[row]);
    return found == cards_.end() ? nullptr : &found->second;
}

void CardModel::forget_cards() {
    cards_.clear();
    range_ = {};
}

Result<> CardModel::build(panel::DrawnRange range) {
    range.end = std::min(range.end, clips_.size());
    range.first = std::min(range.first, range.end);
    std::unordered_map<std::int64_t, Card> kept;
    for (std::size_t row = range.first; row < range.end; ++row)
        if (auto found = cards_.find(clips_[row]); found != cards_.end())
            kept.emplace(found->first, std::move(found->second));
    cards_ = std::move(kept);
    range_ = range;
    for (std::size_t row = range.first; row < range.end; ++row) {
        std::int64_t id = clips_[row];
        if (cards_.contains(id)) continue;
        auto record = store::read_clip(store_, id);
        if (!record) return fail(record.error());
        if (!*record) continue;  // deleted since the list was read
        Card card{std::move(**record), {}};
        if (card.record.kind == clip::kImageKind || card.record.kind == clip::kFileKind) {
            auto thumbnail = store::read_thumbnail(store_, id);
            if (thumbnail && !thumbnail->empty())
                card.thumbnail = QImage::fromData(thumbnail->data(), static_cast<int>(thumbnail->size()));
        }
        cards_.emplace(id, std::move(card));
    }
    return {};
}

QPixmap CardModel::source_icon(const std::string& bundle, int size, qreal pixel_ratio) {
    if (bundle.empty()) return {};
    auto found = icons_by_bundle_.find(bundle);
    if (found == icons_by_bundle_.end()) {
        // Only an application the desktop knows has an icon to show.
        std::optional<platform::InstalledApp> app = icons_ != nullptr ? icons_->find(bundle) : std::nullopt;
        QIcon icon = app && !app->icon.empty() ? app::qt::application_icon(app->icon) : QIcon();
        found = icons_by_bundle_.emplace(bundle, icon).first;
    }
    if (found->second.isNull()) return {};
    QPixmap pixmap = found->second.pixmap(QSize(size, size), pixel_ratio);
    return pixmap;
}

}  // namespace quill::panel::qt
