/*
 * Shows the sidebar and turns clicks and arrow keys into callbacks. SidebarView::rebuild() works
 * out the frames and keeps them; set_spaces() then lays the rows out inside those frames and
 * passes them through SpacesRows to the model, so rebuild() has to come first. The delegate paints
 * straight from the model's SpacesList, because tones, icons and frames have no item role.
 * Choosing a row only reports its space: the highlight moves when a new list is set. The layout's
 * y grows upward, so to_qt() is given the height of the enclosing box.
 */
#include "panel/qt/sidebar_view.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <cmath>

#include "panel/qt/drawing.h"
#include "panel/qt/spaces_accessible.h"
#include "panel/qt/symbols.h"
#include "panel/panel_texts.h"
#include "theme/qt/theme.h"
#include "app/qt/qt_text.h"

namespace quill::panel::qt {
namespace {

using panel::SpaceIcon;
using panel::SpaceTone;

Symbol symbol_of(SpaceIcon icon) {
    switch (icon) {
        case SpaceIcon::History: return Symbol::History;
        case SpaceIcon::Person: return Symbol::PersonFilled;
        case SpaceIcon::Briefcase: return Symbol::BriefcaseFilled;
        case SpaceIcon::Star: return Symbol::StarFilled;
        default: break;
    }
    return Symbol::Bookmark;
}

// Secondary leaves the switch to share the final return, which also serves a value outside the
// enumeration.
theme::ColorPair tone_of(SpaceTone tone) {
    switch (tone) {
        case SpaceTone::Personal: return theme::role::kKindLink;
        case SpaceTone::Work: return theme::role::kKindImage;
        case SpaceTone::Accent: return theme::role::kAccent;
        case SpaceTone::Secondary: break;
    }
    return theme::role::kSecondaryText;
}

QString count_text(std::size_t count) { return app::qt::qt_text(panel::grouped_count(count)); }

}  // namespace

// The reset makes views drop their selection and current index, so SpacesRows::set_rows() selects
// again afterwards. All three fields change between begin and end, so a view that reads the model
// on the reset finds them in step.
void SpacesModel::set_rows(panel::SpacesList list, bool collapsed, std::size_t count) {
    beginResetModel();
    list_ = std::move(list);
    collapsed_ = collapsed;
    count_ = count;
    endResetModel();
}

// Works without a reset, so selection, scroll position and the accessible items stay as they are.
void SpacesModel::set_count(std::size_t count) {
    count_ = count;
    // The count shows on the selected row, and in its tool tip.
    for (std::size_t i = 0; i < list_.rows.size(); ++i)
        if (list_.rows[i].selected) emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
}

int SpacesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(list_.rows.size());
}

QVariant SpacesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= list_.rows.size()) return {};
    const panel::SpaceRow& row = list_.rows[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: return app::qt::qt_text(row.name);
        case Qt::ToolTipRole:
        case Qt::AccessibleDescriptionRole:
            return app::qt::qt_text(row.selected ? panel::selected_row_tooltip(row.name, count_) : row.name);
        case SpaceIdRole: return QVariant::fromValue<qlonglong>(row.id);
        default: return {};
    }
}

namespace {

// Paints a row of the spaces list: its pill when selected, icon, name and count.
class SpaceRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // An item is one full pitch tall, 34 expanded or 41 collapsed, so the view's scroll range
    // matches the height spaces_list() reckons with. The fallback equals the expanded pitch.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        auto* model = qobject_cast<const SpacesModel*>(index.model());
        double pitch = model != nullptr ? model->rows().row_pitch : 34;
        return {option.rect.width(), static_cast<int>(pitch)};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        auto* model = qobject_cast<const SpacesModel*>(index.model());
        if (model == nullptr || static_cast<std::size_t>(index.row()) >= model->rows().rows.size()) return;
        const panel::SpaceRow& row = model->rows().rows[static_cast<std::size_t>(index.row())];
        QPainter& painter = *p;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        bool dark = theme::qt::is_dark(option.palette);
        auto color = [&](theme::ColorPair pair) { return theme::qt::color(pair, dark); };
        // The item is one pitch tall; the row's frame leaves the gap above it.
        double row_height = row.frame.height;
        // QRect::bottom() is the last pixel inside, hence the + 1. An item at y 0 with pitch 34
        // and row height 31 gives 33 + 1 - 31 = 3, so the row spans 3 to 34 and the gap is at the
        // top.
        QRectF rect(option.rect.x(), option.rect.bottom() + 1 - row_height, row.frame.width, row_height);
        QPainterPath path;
        path.addRoundedRect(rect, 6, 6);
        painter.fillPath(path, color(row.selected ? theme::role::kSelectedFill : theme::role::kPanelFill));
        // Frames inside a row are measured from the row's own bottom left corner: flip them within
        // the row height, then move them to where the row is drawn.
        auto in_row = [&](const panel::Rect& r) { return to_qt(r, row_height).translated(rect.topLeft()); };
        QColor tone = color(tone_of(row.tone));
        QRectF icon = in_row(row.icon_frame);
        if (row.icon == SpaceIcon::Initial) {
            painter.setPen(tone);
            painter.setFont(ui_font(13, 0.5));
            painter.drawText(icon, Qt::AlignCenter, app::qt::qt_text(row.initial));
        } else {
            // Rendered for the ratio of the device being painted, so that no scaling blurs it. The
            // 17 has to match the size of icon_frame, as only its top left corner is used here.
            qreal ratio = painter.device()->devicePixelRatioF();
            painter.drawPixmap(icon.topLeft(), symbol_pixmap(symbol_of(row.icon), tone, 17, ratio));
        }
        QString count = count_text(model->count());
        if (model->collapsed()) {
            if (row.selected) {
                painter.setPen(color(theme::role::kAccent));
                painter.setFont(ui_font(panel::kCollapsedCountFontSize, 0.35));
                painter.drawText(in_row(panel::collapsed_count_frame(row.frame.width)), Qt::AlignCenter, count);
            }
        } else {
            // The font must be known before the labels can be placed, since they depend on
            // measured widths. So the 112 limit and the sizes 12 and 13 are repeated from
            // expanded_row_labels() and must stay equal to it.
            QFont name_font = ui_font(row.frame.width < 112 ? 12 : 13, 0.2);
            QFont count_font = ui_font(12, 0.35);
            QString name = app::qt::qt_text(row.name);
            panel::RowLabels labels = panel::expanded_row_labels(
                row.frame.width, row.selected, QFontMetricsF(name_font).horizontalAdvance(name),
                QFontMetricsF(count_font).horizontalAdvance(count));
            painter.setPen(color(row.selected ? theme::role::kAccent : theme::role::kPrimaryText));
            painter.setFont(name_font);
            // The name gives way when space is short; the count keeps its full width and is drawn
            // whole.
            draw_line(painter, in_row(labels.name), name, Qt::ElideRight);
            if (labels.count) {
                painter.setFont(count_font);
                painter.setPen(color(theme::role::kAccent));
                draw_line(painter, in_row(*labels.count), count, Qt::ElideNone);
            }
        }
        if (option.state & QStyle::State_HasFocus) paint_focus_ring(painter, rect.adjusted(1, 1, -1, -1), 6, dark);
        painter.restore();
    }
};

}  // namespace

// model_ is a child as well as a member. That works because members are destroyed before the
// QObject base deletes its children, and the model has taken itself off the list by then.
SpacesRows::SpacesRows(QWidget* parent) : QListView(parent), model_(this) {
    setModel(&model_);
    setItemDelegate(new SpaceRowDelegate(this));
    SpacesAccessible::install();
    setAccessibleName(app::qt::qt_text(panel::texts::kSpaces.get()));
    // Only Tab brings the focus here, so a click on a row leaves it where it was, for instance in
    // the search field.
    setFocusPolicy(Qt::TabFocus);
    setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row for all, which holds because the rows of a list share one
    // pitch.
    setUniformItemSizes(true);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(ScrollPerPixel);
    setMouseTracking(true);
    // The sidebar's own background shows through (only the base: the window colour tells the
    // rows which appearance is on).
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    // The view moves its own selection on a click, but the pill is painted from SpaceRow::selected
    // and waits for the next set_rows().
    QObject::connect(this, &QAbstractItemView::clicked, this,
                     [this](const QModelIndex& index) { choose(static_cast<std::size_t>(index.row())); });
}

void SpacesRows::set_rows(panel::SpacesList list, bool collapsed, std::size_t count) {
    model_.set_rows(std::move(list), collapsed, count);
    // Asking for the interface would create it, so this is done only while assistive technology is
    // in use.
    if (QAccessible::isActive()) {
        if (auto* accessible = dynamic_cast<SpacesAccessible*>(QAccessible::queryAccessibleInterface(this)))
            accessible->forget_rows();
        QAccessibleEvent changed(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&changed);
    }
    const auto& rows = model_.rows().rows;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].selected) {
            QModelIndex shown = model_.index(static_cast<int>(i));
            // Selecting from code emits no clicked(), so on_row is not called back from here. The
            // current index also decides which row gets the focus ring.
            selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect);
            scrollTo(shown);
        }
}

// An index past the end is ignored, and so is a choice while on_row is unset. The id is passed by
// value, so the callback may replace the list through set_rows() while it runs.
void SpacesRows::choose(std::size_t index) {
    if (index < rows().rows.size() && on_row) on_row(rows().rows[index].id);
}

// Replaces the list view's own key handling. Movement starts from the row marked selected in the
// list, not from the view's current index; with none marked it starts from row 0.
void SpacesRows::keyPressEvent(QKeyEvent* event) {
    std::size_t selected = 0;
    const auto& rows = this->rows().rows;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].selected) selected = i;
    // At either end the key is still taken, with no effect: with three rows and row 2 selected,
    // Down fails 3 < 3. With a modifier the arrow counts as any other key.
    if (event->key() == Qt::Key_Up && event->modifiers() == Qt::NoModifier) {
        if (selected > 0) choose(selected - 1);
        return;
    }
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier) {
        if (selected + 1 < rows.size()) choose(selected + 1);
        return;
    }
    // Every other key is the window's: typing goes to the search field.
    event->ignore();
}

// The children are made once and live as long as the sidebar; rebuild() only moves, tints and
// relabels them. NoFocus on the buttons keeps a click from taking the keyboard focus.
SidebarView::SidebarView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    collapse_ = new theme::qt::SurfaceButton(QString(), this);
    collapse_->setFocusPolicy(Qt::NoFocus);
    collapse_->set_surface_style(theme::SurfaceStyle{false, theme::role::kBorder, 0, theme::role::kControlFill, 7});
    QObject::connect(collapse_, &QPushButton::clicked, this, [this] {
        if (on_collapse) on_collapse();
    });
    title_ = new QLabel(app::qt::qt_text(panel::texts::kPanelTitle.get()), this);
    section_ = new QLabel(app::qt::qt_text(panel::texts::kSpaces.get()), this);
    rows_ = new SpacesRows(this);
    new_space_ = new theme::qt::SurfaceButton(QString(), this);
    new_space_->setFocusPolicy(Qt::NoFocus);
    new_space_->set_surface_style(theme::SurfaceStyle{true, theme::role::kBorder, 1, theme::role::kControlFill, 6});
    QObject::connect(new_space_, &QPushButton::clicked, this, [this] {
        if (on_new_space) on_new_space();
    });
}

// Call again when the width, the flag or the appearance changes: colours are resolved here into
// palettes and icon pixmaps. The rows keep their old layout until set_spaces() follows.
void SidebarView::rebuild(double sidebar_width, bool collapsed) {
    frames_ = panel::sidebar_frames(sidebar_width, collapsed);
    collapsed_ = collapsed;
    const double h = panel::kPanelHeight;
    // The view is placed within the panel's height, its children within the view's own.
    // toAlignedRect() rounds outward, so a fractional frame is not cut.
    setGeometry(to_qt(frames_.view, h).toAlignedRect());
    const double inner = frames_.view.height;
    auto place = [&](QWidget* widget, const panel::Rect& rect) {
        widget->setGeometry(to_qt(rect, inner).toAlignedRect());
    };
    bool dark = theme::qt::is_dark(palette());
    auto color = [&](theme::ColorPair pair) { return theme::qt::color(pair, dark); };
    auto tint = [&](QWidget* widget, theme::ColorPair pair) {
        QPalette colors = widget->palette();
        colors.setColor(QPalette::ButtonText, color(pair));
        colors.setColor(QPalette::WindowText, color(pair));
        widget->setPalette(colors);
    };

    place(collapse_, frames_.collapse_button);
    collapse_->setIcon(symbol_icon(Symbol::Sidebar, color(theme::role::kAccent), 18));
    collapse_->setIconSize(QSize(18, 18));
    QString collapse_tip =
        app::qt::qt_text((collapsed ? panel::texts::kExpandSidebar : panel::texts::kCollapseSidebar).get());
    collapse_->setToolTip(collapse_tip);
    collapse_->setAccessibleName(collapse_tip);

    // sidebar_frames() leaves both frames empty when collapsed, which hides the labels.
    title_->setVisible(frames_.title.has_value());
    section_->setVisible(frames_.section_label.has_value());
    if (frames_.title) {
        place(title_, *frames_.title);
        title_->setFont(ui_font(frames_.title_font_size, 0.4));
        tint(title_, theme::role::kPrimaryText);
    }
    if (frames_.section_label) {
        place(section_, *frames_.section_label);
        section_->setFont(ui_font(10, 0.4));
        tint(section_, theme::role::kSecondaryText);
    }
    place(rows_, frames_.spaces_list);

    place(new_space_, frames_.new_space_button);
    tint(new_space_, theme::role::kAccent);
    QString new_space = app::qt::qt_text(panel::texts::kNewSpace.get());
    new_space_->setToolTip(new_space);
    new_space_->setAccessibleName(new_space);
    if (collapsed) {
        // The button is reused, so the text of an earlier expanded layout has to be cleared.
        new_space_->setText(QString());
        new_space_->setIcon(symbol_icon(Symbol::Plus, color(theme::role::kAccent), 16));
        new_space_->setIconSize(QSize(16, 16));
    } else {
        // The plus sign drawn as an icon: fonts often lack the full-width "＋" of the title.
        new_space_->setIcon(frames_.short_new_space_title ? QIcon()
                                                          : symbol_icon(Symbol::Plus, color(theme::role::kAccent), 13));
        new_space_->setIconSize(QSize(13, 13));
        new_space_->setText(app::qt::qt_text(panel::texts::kNewSpace.get()));
        new_space_->setFont(ui_font(frames_.short_new_space_title ? 11 : 12, 0.2));
    }
    // The divider is painted by hand, so it needs a repaint even when the geometry stays the same.
    update();
}

void SidebarView::set_spaces(std::span<const store::Space> spaces, std::optional<std::int64_t> filter,
                             std::size_t count) {
    double width = frames_.spaces_list.width;
    double height = frames_.spaces_list.height;
    panel::SpacesList list = panel::spaces_list(spaces, filter, collapsed_, width, height);
    // A scroller takes its width from the rows.
    if (list.shows_scroller) {
        // The second pass narrows the rows by the scroller. Whether a scroller is needed depends
        // on heights alone, so the answer cannot flip back: expanded, five rows take 170 of 182,
        // while six take 204 and scroll.
        width = std::max(width - rows_->verticalScrollBar()->sizeHint().width(), 1.0);
        list = panel::spaces_list(spaces, filter, collapsed_, width, height);
    }
    rows_->set_rows(std::move(list), collapsed_, count);
}

void SidebarView::set_count(std::size_t count) { rows_->set_count(count); }

void SidebarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    bool dark = theme::qt::is_dark(palette());
    painter.fillRect(to_qt(frames_.divider, frames_.view.height), theme::qt::color(theme::role::kBorder, dark));
}

}  // namespace quill::panel::qt
