#include "panel/qt/sidebar_view.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>

#include <cmath>

#include "panel/qt/drawing.h"
#include "panel/qt/spaces_accessible.h"
#include "panel/qt/symbols.h"
#include "panel/panel_texts.h"
#include "theme/qt/theme.h"
#include "app/qt/dialogs.h"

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

theme::ColorPair tone_of(SpaceTone tone) {
    switch (tone) {
        case SpaceTone::Personal: return theme::role::kKindLink;
        case SpaceTone::Work: return theme::role::kKindImage;
        case SpaceTone::Accent: return theme::role::kAccent;
        case SpaceTone::Secondary: break;
    }
    return theme::role::kSecondaryText;
}

QString count_text(std::size_t count) { return QString::number(count); }

}  // namespace

SpacesRows::SpacesRows(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    SpacesRowsAccessible::install();
    setAccessibleName(app::qt::qt_text(panel::texts::kSpaces.get()));
}

void SpacesRows::set_rows(panel::SpacesList list, bool collapsed, std::size_t count) {
    list_ = std::move(list);
    collapsed_ = collapsed;
    count_ = count;
    setFixedHeight(static_cast<int>(std::ceil(list_.document_height)));
    update();
    if (QAccessible::isActive()) {
        if (auto* accessible = dynamic_cast<SpacesRowsAccessible*>(QAccessible::queryAccessibleInterface(this)))
            accessible->forget_rows();
        QAccessibleEvent changed(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&changed);
    }
}

std::optional<QRect> SpacesRows::row_frame(std::size_t index) const {
    if (index >= list_.rows.size()) return std::nullopt;
    return row_rect(list_.rows[index]).toAlignedRect();
}

void SpacesRows::choose(std::size_t index) {
    if (index < list_.rows.size() && on_row) on_row(list_.rows[index].id);
}

void SpacesRows::set_count(std::size_t count) {
    count_ = count;
    update();
}

QRectF SpacesRows::row_rect(const panel::SpaceRow& row) const { return to_qt(row.frame, list_.document_height); }

std::optional<QRect> SpacesRows::selected_rect() const {
    for (const auto& row : list_.rows)
        if (row.selected) return row_rect(row).toAlignedRect();
    return std::nullopt;
}

std::optional<std::size_t> SpacesRows::row_at(const QPoint& point) const {
    for (std::size_t i = 0; i < list_.rows.size(); ++i)
        if (row_rect(list_.rows[i]).contains(point)) return i;
    return std::nullopt;
}

void SpacesRows::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    bool dark = theme::is_dark(palette());
    auto color = [&](theme::ColorPair pair) { return theme::color(pair, dark); };
    for (const panel::SpaceRow& row : list_.rows) {
        QRectF rect = row_rect(row);
        QPainterPath path;
        path.addRoundedRect(rect, 6, 6);
        painter.fillPath(path, color(row.selected ? theme::role::kSelectedFill : theme::role::kPanelFill));
        double row_height = row.frame.height;
        auto in_row = [&](const panel::Rect& r) { return to_qt(r, row_height).translated(rect.topLeft()); };
        QColor tone = color(tone_of(row.tone));
        QRectF icon = in_row(row.icon_frame);
        if (row.icon == SpaceIcon::Initial) {
            painter.setPen(tone);
            painter.setFont(ui_font(13, 0.5));
            painter.drawText(icon, Qt::AlignCenter, app::qt::qt_text(row.initial));
        } else {
            painter.drawPixmap(icon.topLeft(), symbol_pixmap(symbol_of(row.icon), tone, 17, devicePixelRatioF()));
        }
        QString count = count_text(count_);
        if (collapsed_) {
            if (row.selected) {
                painter.setPen(color(theme::role::kAccent));
                painter.setFont(ui_font(panel::kCollapsedCountFontSize, 0.35));
                painter.drawText(in_row(panel::collapsed_count_frame(row.frame.width)), Qt::AlignCenter, count);
            }
            continue;
        }
        QFont name_font = ui_font(row.frame.width < 112 ? 12 : 13, 0.2);
        QFont count_font = ui_font(12, 0.35);
        QString name = app::qt::qt_text(row.name);
        panel::RowLabels labels =
            panel::expanded_row_labels(row.frame.width, row.selected, QFontMetricsF(name_font).horizontalAdvance(name),
                                        QFontMetricsF(count_font).horizontalAdvance(count));
        painter.setPen(color(row.selected ? theme::role::kAccent : theme::role::kPrimaryText));
        painter.setFont(name_font);
        draw_line(painter, in_row(labels.name), name, Qt::ElideRight);
        if (labels.count) {
            painter.setFont(count_font);
            painter.setPen(color(theme::role::kAccent));
            draw_line(painter, in_row(*labels.count), count, Qt::ElideNone);
        }
    }
}

void SpacesRows::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (auto index = row_at(event->position().toPoint())) choose(*index);
}

bool SpacesRows::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        auto index = row_at(help->pos());
        if (!index) {
            QToolTip::hideText();
            return true;
        }
        const panel::SpaceRow& row = list_.rows[*index];
        QToolTip::showText(help->globalPos(),
                           app::qt::qt_text(row.selected ? panel::selected_row_tooltip(row.name, count_) : row.name), this);
        return true;
    }
    return QWidget::event(event);
}

SidebarView::SidebarView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    collapse_ = new theme::SurfaceButton(QString(), this);
    collapse_->setFocusPolicy(Qt::NoFocus);
    collapse_->set_surface_style(theme::SurfaceStyle{false, theme::role::kBorder, 0, theme::role::kControlFill, 7});
    QObject::connect(collapse_, &QPushButton::clicked, this, [this] {
        if (on_collapse) on_collapse();
    });
    title_ = new QLabel(app::qt::qt_text(panel::texts::kPanelTitle.get()), this);
    section_ = new QLabel(app::qt::qt_text(panel::texts::kSpaces.get()), this);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setWidgetResizable(false);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    rows_ = new SpacesRows();
    scroll_->setWidget(rows_);
    // setWidget() makes the rows paint a background; the sidebar's own shows through instead.
    rows_->setAutoFillBackground(false);
    new_space_ = new theme::SurfaceButton(QString(), this);
    new_space_->setFocusPolicy(Qt::NoFocus);
    new_space_->set_surface_style(theme::SurfaceStyle{true, theme::role::kBorder, 1, theme::role::kControlFill, 6});
    QObject::connect(new_space_, &QPushButton::clicked, this, [this] {
        if (on_new_space) on_new_space();
    });
}

void SidebarView::rebuild(double sidebar_width, bool collapsed) {
    frames_ = panel::sidebar_frames(sidebar_width, collapsed);
    collapsed_ = collapsed;
    const double h = panel::kPanelHeight;
    setGeometry(to_qt(frames_.view, h).toAlignedRect());
    const double inner = frames_.view.height;
    auto place = [&](QWidget* widget, const panel::Rect& rect) {
        widget->setGeometry(to_qt(rect, inner).toAlignedRect());
    };
    bool dark = theme::is_dark(palette());
    auto color = [&](theme::ColorPair pair) { return theme::color(pair, dark); };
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
    place(scroll_, frames_.spaces_list);

    place(new_space_, frames_.new_space_button);
    tint(new_space_, theme::role::kAccent);
    QString new_space = app::qt::qt_text(panel::texts::kNewSpace.get());
    new_space_->setToolTip(new_space);
    new_space_->setAccessibleName(new_space);
    if (collapsed) {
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
    update();
}

void SidebarView::set_spaces(std::span<const store::Space> spaces, std::optional<std::int64_t> filter,
                             std::size_t count) {
    double width = frames_.spaces_list.width;
    double height = frames_.spaces_list.height;
    panel::SpacesList list = panel::spaces_list(spaces, filter, collapsed_, width, height);
    // A scroller takes its width from the rows.
    if (list.shows_scroller) {
        width = std::max(width - scroll_->verticalScrollBar()->sizeHint().width(), 1.0);
        list = panel::spaces_list(spaces, filter, collapsed_, width, height);
    }
    rows_->setFixedWidth(static_cast<int>(std::floor(width)));
    rows_->set_rows(std::move(list), collapsed_, count);
    if (auto selected = rows_->selected_rect())
        scroll_->ensureVisible(selected->center().x(), selected->center().y(), 0, selected->height() / 2 + 1);
}

void SidebarView::set_count(std::size_t count) { rows_->set_count(count); }

void SidebarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    bool dark = theme::is_dark(palette());
    painter.fillRect(to_qt(frames_.divider, frames_.view.height), theme::color(theme::role::kBorder, dark));
}

}  // namespace quill::panel::qt
