/*
 * Places a label, a slider and a text field on a page and keeps the slider and the field in step.
 * Moving the slider writes its step into the field, and typing a readable value moves the slider
 * through place. Signals are blocked in that second direction, so the field keeps the exact number
 * typed. Reading and refreshing start from the field's text.
 */
#include "settings/qt/limit_control.h"

#include <QSignalBlocker>

#include <algorithm>

#include "app/qt/qt_text.h"

namespace quill::settings::qt {

using app::qt::DesignFrame;

LimitControl::LimitControl(app::qt::DesignPage& page, settings::Limit limit, settings::LimitValue value, double y)
    : QObject(&page), spec_(settings::limit_spec(limit)) {
    QString label = app::qt::qt_text(spec_.label.get());
    label_ = page.place(new QLabel(label), [y](double, double) { return DesignFrame{14, y + 1, 140, 20}; });
    label_->setToolTip(label);
    slider_ = page.place(new QSlider(Qt::Horizontal), [y](double w, double) {
        double inner = w - 14;
        // At a page width of 400 the slider gets 386 - 158 - 108 = 120 and ends at 278, ten short
        // of the field at 288. The lower bound of 1 keeps the width positive on a narrow page.
        return DesignFrame{158, y - 3, std::max(inner - 158 - 108, 1.0), 26};
    });
    // The range must be set before place, because QSlider clamps a value to its current range.
    slider_->setRange(0, spec_.positions() - 1);
    slider_->setTickPosition(QSlider::TicksBelow);
    slider_->setTickInterval(1);
    slider_->setPageStep(1);
    slider_->setAccessibleName(label);
    field_ = page.place(new QLineEdit(app::qt::qt_text(settings::value_text(value))), [y](double w, double) {
        return DesignFrame{w - 14 - 98, y, 98, 23};
    });
    field_->setAccessibleName(app::qt::qt_text(settings::exact_value_label(spec_)));
    place(value);
    connect(slider_, &QSlider::valueChanged, this, &LimitControl::slider_moved);
    connect(field_, &QLineEdit::textEdited, this, &LimitControl::text_edited);
}

std::string LimitControl::text() const { return app::qt::utf8(field_->text()); }

Result<settings::LimitValue> LimitControl::read() const { return settings::read_limit(spec_, text()); }

void LimitControl::refresh(settings::LimitValue old_stored, settings::LimitValue new_stored) {
    auto shown = settings::refreshed_text(spec_, text(), old_stored, new_stored);
    if (!shown) return;
    field_->setText(app::qt::qt_text(*shown));
    // setText does not emit textEdited, so the slider has to be moved explicitly.
    place(new_stored);
}

void LimitControl::slider_moved(int position) {
    auto value = settings::value_at(spec_, position);
    if (!value) return;
    QString text = app::qt::qt_text(settings::value_text(*value));
    field_->setText(text);
    slider_->setAccessibleDescription(text);
}

void LimitControl::text_edited() {
    // Unreadable text waits for the save to be reported.
    if (auto value = read()) place(*value);
}

void LimitControl::place(settings::LimitValue value) {
    // Without the block, typing 75 clips would move the slider to the step 50, and slider_moved
    // would then overwrite the field with 50.
    QSignalBlocker quiet(slider_);
    slider_->setValue(settings::place(spec_, value));
    // A screen reader reads the exact value, not the step.
    slider_->setAccessibleDescription(app::qt::qt_text(settings::value_text(value)));
}

}  // namespace quill::settings::qt
