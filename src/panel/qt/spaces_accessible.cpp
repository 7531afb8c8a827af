#include "panel/qt/spaces_accessible.h"

#include <QAccessibleActionInterface>
#include <QWidget>
#include <QWindow>

#include "panel/qt/sidebar_view.h"
#include "panel/panel_texts.h"
#include "app/qt/dialogs.h"

namespace quill::panel::qt {
namespace {

class SpaceRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SpaceRowAccessible(SpacesRows* rows, std::size_t index) : rows_(rows), index_(index) {}

    bool isValid() const override { return rows_ && index_ < rows_->rows().rows.size(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return rows_ ? rows_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return rows_ ? QAccessible::queryAccessibleInterface(rows_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text kind) const override {
        if (!isValid()) return {};
        const panel::SpaceRow& row = rows_->rows().rows[index_];
        switch (kind) {
            case QAccessible::Name: return app::qt::qt_text(row.name);
            case QAccessible::Description:
                return app::qt::qt_text(row.selected ? panel::selected_row_tooltip(row.name, rows_->count()) : row.name);
            default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        auto frame = rows_ ? rows_->row_frame(index_) : std::nullopt;
        if (!frame) return {};
        return QRect(rows_->mapToGlobal(frame->topLeft()), frame->size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.selected = rows_->rows().rows[index_].selected;
        state.invisible = !rows_->isVisible();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && isValid()) rows_->choose(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<SpacesRows> rows_;
    std::size_t index_;
};

QAccessibleInterface* make_interface(const QString& class_name, QObject* object) {
    if (class_name != QLatin1String(SpacesRows::staticMetaObject.className()) || !object->isWidgetType())
        return nullptr;
    return new SpacesRowsAccessible(static_cast<SpacesRows*>(object));
}

}  // namespace

SpacesRowsAccessible::SpacesRowsAccessible(SpacesRows* rows) : QAccessibleWidget(rows, QAccessible::List) {}

SpacesRowsAccessible::~SpacesRowsAccessible() { forget_rows(); }

void SpacesRowsAccessible::install() {
    static const bool installed = [] {
        QAccessible::installFactory(make_interface);
        return true;
    }();
    (void)installed;
}

SpacesRows* SpacesRowsAccessible::rows() const { return static_cast<SpacesRows*>(widget()); }

int SpacesRowsAccessible::childCount() const { return static_cast<int>(rows()->rows().rows.size()); }

QAccessibleInterface* SpacesRowsAccessible::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    auto at = static_cast<std::size_t>(index);
    if (children_.size() < rows()->rows().rows.size()) children_.resize(rows()->rows().rows.size(), 0);
    // Qt keeps the items it is given by identifier, and deletes them when told to.
    if (children_[at] == 0)
        children_[at] = QAccessible::registerAccessibleInterface(new SpaceRowAccessible(rows(), at));
    return QAccessible::accessibleInterface(children_[at]);
}

int SpacesRowsAccessible::indexOfChild(const QAccessibleInterface* child) const {
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (children_[i] != 0 && QAccessible::accessibleInterface(children_[i]) == child) return static_cast<int>(i);
    return -1;
}

QAccessibleInterface* SpacesRowsAccessible::childAt(int x, int y) const {
    auto index = rows()->row_at(rows()->mapFromGlobal(QPoint(x, y)));
    return index ? child(static_cast<int>(*index)) : nullptr;
}

void SpacesRowsAccessible::forget_rows() {
    for (QAccessible::Id id : children_)
        if (id != 0) QAccessible::deleteAccessibleInterface(id);
    children_.clear();
}

}  // namespace quill::panel::qt
