#pragma once

#include <QAccessibleWidget>

#include <vector>

namespace quill::panel::qt {

class SpacesRows;

// The spaces list for assistive technology. Qt's own items of a list view can only be
// toggled; a screen reader's user presses a row to show its space. So each row of the model
// is an item here with its name and description (the model's accessible texts), whether it is
// the space on show, and a press that chooses it.
class SpacesAccessible final : public QAccessibleWidget {
public:
    explicit SpacesAccessible(SpacesRows* rows);
    ~SpacesAccessible() override;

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
