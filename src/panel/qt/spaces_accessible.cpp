/*
 * Presents each row of the spaces list to assistive technology as a list item that can be pressed.
 * Qt asks make_interface() for the view's interface; that SpacesAccessible makes an item for a row
 * when it is first asked for and keeps the identifiers Qt returns. An item stores only its row
 * number and reads the model at each request, and a press goes through SpacesRows::choose() as a
 * click does. SpacesRows::set_rows() has to call forget_rows() after a new list, since a kept item
 * would then speak for another row.
 */
#include "panel/qt/spaces_accessible.h"

#include <QAccessibleActionInterface>
#include <QPointer>
#include <QWindow>

#include "panel/qt/sidebar_view.h"

namespace quill::panel::qt {
namespace {

// No QObject stands behind an item, so object() is null and Qt knows it by identifier. The
// QPointer turns null when the view is gone, and isValid() guards the calls that read the row.
class SpaceItemAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SpaceItemAccessible(SpacesRows* rows, int row) : rows_(rows), row_(row) {}

    bool isValid() const override { return rows_ && row_ < rows_->model()->rowCount(); }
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
        switch (kind) {
            case QAccessible::Name: return index().data(Qt::AccessibleTextRole).toString();
            case QAccessible::Description: return index().data(Qt::AccessibleDescriptionRole).toString();
            default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) return {};
        QRect frame = rows_->visualRect(index());
        // visualRect() is in viewport coordinates, so the viewport does the mapping, not the view.
        return QRect(rows_->viewport()->mapToGlobal(frame.topLeft()), frame.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.selected = rows_->selectionModel()->isSelected(index());
        state.invisible = !rows_->isVisible();
        return state;
    }

    // The cast matters: the action interface is the second base at another address, which a plain
    // this turned into void* would lose.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && isValid()) rows_->choose(static_cast<std::size_t>(row_));
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QModelIndex index() const { return rows_->model()->index(row_, 0); }

    QPointer<SpacesRows> rows_;
    int row_;
};

// Qt tries the names of the object's class and its bases; null for a foreign name leaves the
// object to other factories.
QAccessibleInterface* make_interface(const QString& class_name, QObject* object) {
    if (class_name != QLatin1String(SpacesRows::staticMetaObject.className()) || !object->isWidgetType())
        return nullptr;
    return new SpacesAccessible(static_cast<SpacesRows*>(object));
}

}  // namespace

SpacesAccessible::SpacesAccessible(SpacesRows* rows) : QAccessibleWidget(rows, QAccessible::List) {}

// Qt's registry holds the items, so they would outlive this interface unless deleted here.
SpacesAccessible::~SpacesAccessible() { forget_rows(); }

void SpacesAccessible::install() {
    static const bool installed = [] {
        QAccessible::installFactory(make_interface);
        return true;
    }();
    (void)installed;
}

SpacesRows* SpacesAccessible::rows() const { return static_cast<SpacesRows*>(widget()); }

int SpacesAccessible::childCount() const { return rows()->model()->rowCount(); }

QAccessibleInterface* SpacesAccessible::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    auto at = static_cast<std::size_t>(index);
    // Makes a slot for every row at once, 0 meaning no item yet: asking for row 2 of 5 first gives
    // five slots and fills only the third.
    if (children_.size() <= at) children_.resize(static_cast<std::size_t>(childCount()), 0);
    // Qt keeps the items it is given by identifier, and deletes them when told to.
    if (children_[at] == 0)
        children_[at] = QAccessible::registerAccessibleInterface(new SpaceItemAccessible(rows(), index));
    return QAccessible::accessibleInterface(children_[at]);
}

// Only items already made can match; a row nobody asked for has no interface to compare.
int SpacesAccessible::indexOfChild(const QAccessibleInterface* child) const {
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (children_[i] != 0 && QAccessible::accessibleInterface(children_[i]) == child) return static_cast<int>(i);
    return -1;
}

QAccessibleInterface* SpacesAccessible::childAt(int x, int y) const {
    QModelIndex index = rows()->indexAt(rows()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? child(index.row()) : nullptr;
}

void SpacesAccessible::forget_rows() {
    for (QAccessible::Id id : children_)
        if (id != 0) QAccessible::deleteAccessibleInterface(id);
    children_.clear();
}

}  // namespace quill::panel::qt
