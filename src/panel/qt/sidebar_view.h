#pragma once

#include <QLabel>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <optional>
#include <span>

#include "panel/sidebar.h"
#include "theme/qt/surface.h"

namespace quill::panel::qt {

// The rows of the spaces list, painted; a click on a row sends its space (0: "History").
class SpacesRows final : public QWidget {
    Q_OBJECT
public:
    explicit SpacesRows(QWidget* parent = nullptr);

    void set_rows(panel::SpacesList list, bool collapsed, std::size_t count);
    // Only the count changes after a reload.
    void set_count(std::size_t count);
    const panel::SpacesList& rows() const { return list_; }
    std::size_t count() const { return count_; }
    // The selected row's frame, top-down, to scroll it into view.
    std::optional<QRect> selected_rect() const;
    // A row's frame in this widget, and the row under a point of it.
    std::optional<QRect> row_frame(std::size_t index) const;
    std::optional<std::size_t> row_at(const QPoint& point) const;
    // As a click on the row does.
    void choose(std::size_t index);

    std::function<void(std::int64_t space)> on_row;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRectF row_rect(const panel::SpaceRow& row) const;

    panel::SpacesList list_;
    bool collapsed_ = false;
    std::size_t count_ = 0;
};

// The sidebar: collapse button, the application's name, the spaces list, New Space, and
// the divider to the content.
class SidebarView final : public QWidget {
    Q_OBJECT
public:
    explicit SidebarView(QWidget* parent = nullptr);

    // Rebuilt whole for the width and the flag.
    void rebuild(double sidebar_width, bool collapsed);
    void set_spaces(std::span<const store::Space> spaces, std::optional<std::int64_t> filter, std::size_t count);
    void set_count(std::size_t count);
    SpacesRows& rows() { return *rows_; }

    std::function<void()> on_collapse;
    std::function<void()> on_new_space;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    panel::SidebarFrames frames_;
    bool collapsed_ = false;
    theme::SurfaceButton* collapse_;
    QLabel* title_;
    QLabel* section_;
    QScrollArea* scroll_;
    SpacesRows* rows_;
    theme::SurfaceButton* new_space_;
};

}  // namespace quill::panel::qt
