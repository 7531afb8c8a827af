#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include "core/error.h"
#include "settings/limit_spec.h"
#include "app/qt/design_frame.h"

namespace quill::settings::qt {

// One history limit: its label, a slider over the typical values and a field for an exact
// one. The field is the authority; the slider follows it.
class LimitControl final : public QObject {
    Q_OBJECT
public:
    // Placed on `page` at the design's `y`.
    LimitControl(app::qt::DesignPage& page, settings::Limit limit, settings::LimitValue value, double y);

    // The field read as a limit, or the message the save shows.
    Result<settings::LimitValue> read() const;
    // After an import changed the stored value from `old_stored` to `new_stored`.
    void refresh(settings::LimitValue old_stored, settings::LimitValue new_stored);

    QSlider* slider() const { return slider_; }
    QLineEdit* field() const { return field_; }
    std::string text() const;

private:
    void slider_moved(int position);
    void text_edited();
    void place(settings::LimitValue value);

    const settings::LimitSpec& spec_;
    QLabel* label_;
    QSlider* slider_;
    QLineEdit* field_;
};

}  // namespace quill::settings::qt
