/*
 * Paints a checkable button as a sliding switch. QAbstractButton keeps the checked state and
 * handles clicks and keys; paintEvent() only reads that state, together with enabled and focus, on
 * each repaint.
 */
#include "settings/qt/toggle_switch.h"

#include <QPainter>

#include "theme/qt/theme.h"

namespace quill::settings::qt {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // At the hinted size of 42 by 25 the track is 40 by 22 and starts at (1, 1.5).
    QRectF track(1, (height() - 22) / 2.0, width() - 2, 22);
    double radius = track.height() / 2;
    QColor fill =
        isChecked() ? theme::qt::color(theme::role::kProminentButton, *this) : theme::qt::color(theme::role::kBorder, *this);
    if (!isEnabled()) fill.setAlphaF(0.45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    double knob = track.height() - 4;
    // The knob is 22 - 4 = 18 wide with a gap of 2, so on that track x is 41 - 2 - 18 = 21 when on
    // and 3 when off.
    double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    // Asked for without the widget, so the knob's colour doesn't follow it as the track's does.
    QColor knob_color = theme::qt::color(theme::role::kControlFill, false);
    if (!isEnabled()) knob_color.setAlphaF(0.8);
    painter.setBrush(knob_color);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(theme::qt::color(theme::role::kAccent, *this), 1.5));
        painter.drawRoundedRect(track.adjusted(-0.5, -0.5, 0.5, 0.5), radius, radius);
    }
}

}  // namespace quill::settings::qt
