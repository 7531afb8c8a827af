#pragma once

#include <QPushButton>
#include <QWidget>

#include <optional>

#include "theme/color_pairs.h"

class QEvent;
class QPainter;

namespace quill::theme::qt {

// Fills and strokes the style's rounded rectangle inside `rect`.
void paint_surface(QPainter& painter, const QRectF& rect, const SurfaceStyle& style, bool dark);

// The surface style a themed widget carries and the appearance it was last applied for.
class SurfaceLayer {
public:
    void set(QWidget& widget, std::optional<SurfaceStyle> style);
    // Re-applies the style when the widget's palette changed.
    void changed(QWidget& widget, const QEvent& event);
    // Paints the style; false when there is none (the base class paints then).
    bool paint(QWidget& widget) const;

    const std::optional<SurfaceStyle>& style() const { return style_; }
    bool applied_dark() const { return applied_dark_; }

private:
    void apply(QWidget& widget);
    std::optional<SurfaceStyle> style_;
    bool applied_dark_ = false;
};

// A view that may carry a surface style: its fill, border and corners follow the
// appearance it is drawn in, re-applied whenever the palette changes.
class SurfaceView : public QWidget {
    Q_OBJECT
public:
    explicit SurfaceView(QWidget* parent = nullptr);

    void set_surface_style(std::optional<SurfaceStyle> style);
    const std::optional<SurfaceStyle>& surface_style() const { return layer_.style(); }
    bool applied_dark() const { return layer_.applied_dark(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    SurfaceLayer layer_;
};

// A flat button that may carry a surface style, drawn as its background.
class SurfaceButton : public QPushButton {
    Q_OBJECT
public:
    explicit SurfaceButton(const QString& title = {}, QWidget* parent = nullptr);

    void set_surface_style(std::optional<SurfaceStyle> style) { layer_.set(*this, style); }
    const std::optional<SurfaceStyle>& surface_style() const { return layer_.style(); }
    bool applied_dark() const { return layer_.applied_dark(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    SurfaceLayer layer_;
};

}  // namespace quill::theme::qt
