/*
 * Builds and draws the panel's window and places its controls. apply_layout computes the geometry
 * from the window width and the sidebar width, and also sets colours that depend on the light or
 * dark palette, so it has to run again when one of these changes. Key presses go to on_key first,
 * through the event filter for the search field and through keyPressEvent for the rest; printable
 * ones left over are typed into the search field.
 */
#include "panel/qt/panel_view.h"

#include <QFontMetricsF>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "panel/qt/drawing.h"
#include "panel/qt/symbols.h"
#include "panel/panel_texts.h"
#include "theme/qt/theme.h"
#include "app/qt/qt_text.h"

namespace quill::panel::qt {
namespace {

constexpr double kHeight = panel::kPanelHeight;

// The pop-up never takes the keyboard focus, so using it leaves typing where it was.
QComboBox* make_popup(QWidget* parent, TextPair accessible) {
    auto* popup = new QComboBox(parent);
    popup->setFocusPolicy(Qt::NoFocus);
    popup->setAccessibleName(app::qt::qt_text(accessible.get()));
    popup->setToolTip(app::qt::qt_text(accessible.get()));
    return popup;
}

}  // namespace

PanelView::PanelView(bool composited)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), composited_(composited) {
    setWindowTitle(app::qt::qt_text(panel::texts::kPanelTitle.get()));
    // Closing only hides the window; its owner deletes it. The controls are children of the window
    // and are deleted with it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (composited_) setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(static_cast<int>(kHeight));

    sidebar_ = new SidebarView(this);
    search_ = new QLineEdit(this);
    search_->setAccessibleName(app::qt::qt_text(panel::texts::kSearchHistory.get()));
    search_->setClearButtonEnabled(true);
    // Lets eventFilter offer a key to on_key before the field acts on it, which is needed for keys
    // the field would otherwise use itself.
    search_->installEventFilter(this);
    for (std::size_t k = 0; k < chips_.size(); ++k) {
        chips_[k] = new theme::qt::SurfaceButton(app::qt::qt_text(panel::chip_table()[k].label.get()), this);
        chips_[k]->setFocusPolicy(Qt::NoFocus);
        chips_[k]->setCheckable(true);
        chips_[k]->setFont(ui_font(12, 0.2));
    }
    type_popup_ = make_popup(this, panel::texts::kFilterByType);
    source_popup_ = make_popup(this, panel::texts::kSourceApp);
    period_popup_ = make_popup(this, panel::texts::kHistoryPeriod);
    for (const TextPair& period : panel::period_presets()) period_popup_->addItem(app::qt::qt_text(period.get()));
    settings_ = new theme::qt::SurfaceButton(QString(), this);
    settings_->setFocusPolicy(Qt::NoFocus);
    settings_->setToolTip(app::qt::qt_text(panel::texts::kSettings.get()));
    settings_->setAccessibleName(app::qt::qt_text(panel::texts::kSettings.get()));
    strip_ = new CardStrip(this);
    clip_actions_ = new theme::qt::SurfaceButton(app::qt::qt_text(panel::texts::kClipActions.get()), this);
    clip_actions_->setFocusPolicy(Qt::NoFocus);
    clip_actions_->setFont(ui_font(12, 0.2));
    clip_actions_->set_surface_style(theme::SurfaceStyle{false, theme::role::kBorder, 0, theme::role::kControlFill, 5});
    // Tab goes from the field to the cards to the spaces, each showing that it has the focus.
    QWidget::setTabOrder(search_, strip_);
    QWidget::setTabOrder(strip_, &sidebar_->rows());
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    status_->setFont(ui_font(11, 0));
    status_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// Rounds outwards to whole pixels: a control laid out from x 10.4 to 20.2 covers 10 to 21, so it
// is not cut smaller than its layout.
void PanelView::place(QWidget* widget, const panel::Rect& rect) {
    widget->setGeometry(to_qt(rect, kHeight).toAlignedRect());
}

// Sets three palette roles, because buttons, labels and fields draw their text with different
// ones. The colour is resolved for the palette of the moment, so it must be set again after a
// switch between light and dark.
void PanelView::tint(QWidget* widget, theme::ColorPair pair) {
    QColor color = theme::qt::color(pair, theme::qt::is_dark(palette()));
    QPalette colors = widget->palette();
    colors.setColor(QPalette::ButtonText, color);
    colors.setColor(QPalette::WindowText, color);
    colors.setColor(QPalette::Text, color);
    widget->setPalette(colors);
}

void PanelView::apply_layout(double sidebar_width) {
    sidebar_width_ = sidebar_width;
    layout_ = panel::header_layout(width(), sidebar_width);
    place(search_, layout_.search);
    search_->setPlaceholderText(
        app::qt::qt_text((layout_.short_placeholder ? panel::texts::kSearchShort : panel::texts::kSearchHistory).get()));
    for (std::size_t k = 0; k < chips_.size(); ++k) {
        // A chip without a rectangle in this layout is hidden, and its old geometry is left alone.
        chips_[k]->setVisible(layout_.chips[k].has_value());
        if (layout_.chips[k]) place(chips_[k], *layout_.chips[k]);
    }
    place(type_popup_, layout_.type_popup);
    place(source_popup_, layout_.source_popup);
    place(period_popup_, layout_.period_popup);
    // Runs after the pop-ups are placed, because the font size follows from the width each has
    // just been given.
    for (QComboBox* popup : {type_popup_, source_popup_, period_popup_})
        popup->setFont(ui_font(panel::popup_font_size(popup->width()), 0));
    place(settings_, layout_.settings_button);
    settings_->setIcon(
        symbol_icon(Symbol::Gear, theme::qt::color(theme::role::kPrimaryText, theme::qt::is_dark(palette())), 17));
    settings_->setIconSize(QSize(17, 17));
    place(strip_, layout_.card_strip);
    place(clip_actions_, layout_.clip_actions_button);
    tint(clip_actions_, theme::role::kPrimaryText);
    tint(status_, theme::role::kSecondaryText);
    // Needs the sidebar width stored at the top of this method.
    place_status_line();
}

void PanelView::place_status_line() {
    double width = panel::status_line_width(this->width(), sidebar_width_);
    QFontMetricsF metrics(status_->font());
    QRectF needed = metrics.boundingRect(QRectF(0, 0, width, panel::kStatusLineMaxHeight),
                                         Qt::TextWordWrap | Qt::AlignLeft, status_->text());
    // Whole pixels, and at least one line: with a line height of 13.2, text needing 26.4 gets 27,
    // and an empty status still gets 14.
    double fitting = std::max(std::ceil(needed.height()), std::ceil(metrics.height()));
    place(status_, panel::status_line_frame(this->width(), sidebar_width_, fitting));
}

// The text is set before the line is placed, since its height is measured from the label. The
// tooltip holds the whole text even where the line has no room for it.
void PanelView::set_status_line(const QString& text) {
    status_->setText(text);
    status_->setToolTip(text);
    place_status_line();
}

void PanelView::show_chips_state(std::string_view type_filter) {
    for (std::size_t k = 0; k < chips_.size(); ++k) {
        bool on = panel::chip_on(k, type_filter);
        chips_[k]->set_surface_style(
            on ? theme::SurfaceStyle{true, theme::role::kAccent, 1, theme::role::kSelectedFill, 6}
               : theme::SurfaceStyle{false, theme::role::kBorder, 0, theme::role::kControlFill, 6});
        tint(chips_[k], on ? theme::role::kAccent : theme::role::kPrimaryText);
        // Screen readers announce the chip that is on as checked.
        chips_[k]->setChecked(on);
    }
}

void PanelView::show_type_popup(const panel::TypePopup& popup) {
    // Clearing and refilling change the current index. Without the block, those changes would be
    // signalled just like a choice made by the user.
    QSignalBlocker quiet(type_popup_);
    type_popup_->clear();
    // The tag is stored as item data, which is what the pop-up's action reads back.
    for (const panel::PopupItem& item : popup.items) type_popup_->addItem(app::qt::qt_text(item.title), item.tag);
    type_popup_->setCurrentIndex(static_cast<int>(popup.selected));
    tint(type_popup_, popup.tinted ? theme::role::kAccent : theme::role::kPrimaryText);
}

void PanelView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    theme::qt::paint_surface(
        painter, QRectF(rect()),
        theme::SurfaceStyle{true, theme::role::kBorder, 1, theme::role::kPanelFill, panel::kPanelCornerRadius},
        theme::qt::is_dark(palette()));
}

void PanelView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (composited_) return;
    // Without a compositor, corners that are not drawn must not be part of the window.
    QPainterPath path;
    // Uses the same radius as paintEvent, so the window's shape follows the border drawn there.
    path.addRoundedRect(QRectF(rect()), panel::kPanelCornerRadius, panel::kPanelCornerRadius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void PanelView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange) return;
    // Queued: the children get their palettes after this window does.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The handler is looked up when the queued call runs, not when it is queued. Qt drops
            // the call if the window is destroyed first.
            if (on_restyle) on_restyle();
        },
        Qt::QueuedConnection);
}

// Returning true keeps the key from the search field. Other events, and keys that on_key declines,
// go on as usual.
bool PanelView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && on_key && on_key(*static_cast<QKeyEvent*>(event))) return true;
    return QWidget::eventFilter(watched, event);
}

// Receives keys that the focused control did not accept. A key declined in eventFilter and then
// ignored by the search field arrives here too, so on_key may be offered the same press twice.
void PanelView::keyPressEvent(QKeyEvent* event) {
    if (on_key && on_key(*event)) return;
    // Letters typed on the cards or in the sidebar are a search: they go to the field.
    if (!search_->hasFocus() && !event->text().isEmpty() && event->text().front().isPrint() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        // Shift is not among the excluded modifiers, so capitals count as typing, while Ctrl, Alt
        // and Meta combinations do not. The focus check above keeps a key the field has already
        // ignored from being sent to it again.
        search_->setFocus(Qt::OtherFocusReason);
        // The press that moved the focus is repeated for the field, otherwise the first letter
        // would be lost: typing "ab" on the cards would search for "b". sendEvent delivers it
        // before returning, so a local event is enough.
        QKeyEvent typed(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                        static_cast<ushort>(event->count()));
        QCoreApplication::sendEvent(search_, &typed);
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace quill::panel::qt
