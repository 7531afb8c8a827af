#pragma once

#include <QAccessibleWidget>
#include <QPointer>

#include <vector>

namespace quill::panel::qt {

class SpacesRows;

// The spaces list for assistive technology: the rows are painted, not widgets, so each one
// is an item of its own here, with its name, the tool tip's text, whether it is the space on
// show, and a press that chooses it.
class SpacesRowsAccessible final : public QAccessibleWidget {
public:
    explicit SpacesRowsAccessible(SpacesRows* rows);
    ~SpacesRowsAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    // The rows were laid out anew: the items made for the old ones go.
    void forget_rows();

    // Makes the factory known to Qt, once.
    static void install();

private:
    SpacesRows* rows() const;

    mutable std::vector<QAccessible::Id> children_;
};

}  // namespace quill::panel::qt
