#pragma once

#include <QRect>
#include <QWidget>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace quill::app::qt {

// A frame as the window's design gives it: x and y of the bottom-left corner, measured from
// the bottom-left of the container, in points (Qt's device-independent pixels).
struct DesignFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// The one conversion from the design's upward y to Qt's downward y.
inline QRect qt_rect(const DesignFrame& frame, int container_height) {
    return QRect(static_cast<int>(std::lround(frame.x)),
                 static_cast<int>(std::lround(container_height - frame.y - frame.height)),
                 static_cast<int>(std::lround(frame.width)), static_cast<int>(std::lround(frame.height)));
}

// A container whose children sit at design frames worked out from its size, placed again
// whenever the size changes.
class DesignPage : public QWidget {
public:
    using Placement = std::function<DesignFrame(double width, double height)>;

    explicit DesignPage(QWidget* parent = nullptr) : QWidget(parent) {}

    template <class W>
    W* place(W* widget, Placement placement) {
        widget->setParent(this);
        placements_.emplace_back(widget, std::move(placement));
        widget->setGeometry(qt_rect(placements_.back().second(width(), height()), height()));
        return widget;
    }
    void place_again() {
        for (auto& [widget, placement] : placements_)
            widget->setGeometry(qt_rect(placement(width(), height()), height()));
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place_again();
    }

private:
    std::vector<std::pair<QWidget*, Placement>> placements_;
};

}  // namespace quill::app::qt
