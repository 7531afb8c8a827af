#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <array>
#include <functional>

#include "panel/qt/card_strip.h"
#include "panel/qt/sidebar_view.h"
#include "panel/filters.h"
#include "panel/geometry.h"
#include "theme/qt/surface.h"

namespace quill::panel::qt {

// The panel's window: a frameless tool window above the others, rounded (translucent
// corners under a compositing manager, a shaped window without one), with the sidebar,
// search field, type chips and pop-ups, settings button, card strip, clip actions button
// and status line. It shows what the panel tells it and passes gestures on.
class PanelView final : public QWidget {
    Q_OBJECT
public:
    explicit PanelView(bool composited);

    // Places every control for the sidebar width (the header, the strip, the status line).
    void apply_layout(double sidebar_width);
    const panel::HeaderLayout& layout() const { return layout_; }
    double sidebar_width() const { return sidebar_width_; }

    SidebarView& sidebar() { return *sidebar_; }
    QLineEdit& search() { return *search_; }
    QComboBox& type_popup() { return *type_popup_; }
    QComboBox& source_popup() { return *source_popup_; }
    QComboBox& period_popup() { return *period_popup_; }
    CardStrip& strip() { return *strip_; }
    theme::qt::SurfaceButton& chip(std::size_t index) { return *chips_[index]; }
    theme::qt::SurfaceButton& settings_button() { return *settings_; }
    theme::qt::SurfaceButton& clip_actions_button() { return *clip_actions_; }

    void show_chips_state(std::string_view type_filter);
    void show_type_popup(const panel::TypePopup& popup);
    void set_status_line(const QString& text);

    // Offered every key press before the focused control sees it; true takes it.
    std::function<bool(const QKeyEvent&)> on_key;
    // The appearance changed while the window is open: the tinted controls take the new
    // colours. Called once every widget has the new palette.
    std::function<void()> on_restyle;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void place(QWidget* widget, const panel::Rect& rect);
    void tint(QWidget* widget, theme::ColorPair pair);
    void place_status_line();

    bool composited_;
    double sidebar_width_ = 0;
    panel::HeaderLayout layout_;
    SidebarView* sidebar_;
    QLineEdit* search_;
    std::array<theme::qt::SurfaceButton*, panel::kChipCount> chips_{};
    QComboBox* type_popup_;
    QComboBox* source_popup_;
    QComboBox* period_popup_;
    theme::qt::SurfaceButton* settings_;
    CardStrip* strip_;
    theme::qt::SurfaceButton* clip_actions_;
    QLabel* status_;
};

}  // namespace quill::panel::qt
