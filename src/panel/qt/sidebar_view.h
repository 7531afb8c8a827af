#pragma once

#include <QAbstractListModel>
#include <QLabel>
#include <QListView>
#include <QWidget>

#include <functional>
#include <optional>
#include <span>

#include "panel/sidebar.h"
#include "theme/qt/surface.h"

namespace quill::panel::qt {

// The spaces list's rows as a model: one row per space, "History" first, saying its name
// (display and accessible text), its tool tip (also the accessible description) and the
// space's identifier.
class SpacesModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SpaceIdRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    void set_rows(panel::SpacesList list, bool collapsed, std::size_t count);
    // Only the count changes after a reload.
    void set_count(std::size_t count);
    const panel::SpacesList& rows() const { return list_; }
    bool collapsed() const { return collapsed_; }
    std::size_t count() const { return count_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    panel::SpacesList list_;
    bool collapsed_ = false;
    std::size_t count_ = 0;
};

// The spaces list: a list view over the model, its rows painted by a delegate, the space on
// show selected. A click, or ↑ and ↓ with the focus (Tab), sends the row's space (0: "History").
class SpacesRows final : public QListView {
    Q_OBJECT
public:
    explicit SpacesRows(QWidget* parent = nullptr);

    void set_rows(panel::SpacesList list, bool collapsed, std::size_t count);
    void set_count(std::size_t count) { model_.set_count(count); }
    const panel::SpacesList& rows() const { return model_.rows(); }
    std::size_t count() const { return model_.count(); }
    // As a click on the row does.
    void choose(std::size_t index);

    std::function<void(std::int64_t space)> on_row;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    SpacesModel model_;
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
    theme::qt::SurfaceButton* collapse_;
    QLabel* title_;
    QLabel* section_;
    SpacesRows* rows_;
    theme::qt::SurfaceButton* new_space_;
};

}  // namespace quill::panel::qt
