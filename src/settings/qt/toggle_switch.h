#pragma once

#include <QAbstractButton>

namespace quill::settings::qt {

// An on/off switch: a rounded track with a knob, in the theme's colours.
class ToggleSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {42, 25}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quill::settings::qt
