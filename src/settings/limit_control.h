#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include "core/error.h"
#include "preferences/limit_control.h"
#include "ui/design_frame.h"

namespace quill::settings {

// One history limit: its label, a slider over the typical values and a field for an exact
// one. The field is the authority; the slider follows it.
class LimitControl final : public QObject {
    Q_OBJECT
public:
    // Placed on `page` at the design's `y`.
    LimitControl(ui::DesignPage& page, preferences::Limit limit, preferences::LimitValue value, double y);

    // The field read as a limit, or the message the save shows.
    Result<preferences::LimitValue> read() const;
    // After an import changed the stored value from `old_stored` to `new_stored`.
    void refresh(preferences::LimitValue old_stored, preferences::LimitValue new_stored);

    QSlider* slider() const { return slider_; }
    QLineEdit* field() const { return field_; }
    std::string text() const;

private:
    void slider_moved(int position);
    void text_edited();
    void place(preferences::LimitValue value);

    const preferences::LimitSpec& spec_;
    QLabel* label_;
    QSlider* slider_;
    QLineEdit* field_;
};

}  // namespace quill::settings
