#pragma once

#include <QPushButton>
#include <QWidget>

#include <optional>

#include "theme/color_pairs.h"

namespace quill::theme {

// A view that may carry a surface style: its fill, border and corners follow the
// appearance it is drawn in, re-applied whenever the palette changes.
class SurfaceView : public QWidget {
    Q_OBJECT
public:
    explicit SurfaceView(QWidget* parent = nullptr);

    void set_surface_style(std::optional<SurfaceStyle> style);
    const std::optional<SurfaceStyle>& surface_style() const { return style_; }
    // The appearance the style was last applied for.
    bool applied_dark() const { return applied_dark_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void apply_style();
    std::optional<SurfaceStyle> style_;
    bool applied_dark_ = false;
};

// A flat button that may carry a surface style, drawn as its background.
class SurfaceButton : public QPushButton {
    Q_OBJECT
public:
    explicit SurfaceButton(const QString& title = {}, QWidget* parent = nullptr);

    void set_surface_style(std::optional<SurfaceStyle> style);
    const std::optional<SurfaceStyle>& surface_style() const { return style_; }
    bool applied_dark() const { return applied_dark_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void apply_style();
    std::optional<SurfaceStyle> style_;
    bool applied_dark_ = false;
};

// Fills and strokes the style's rounded rectangle inside `rect`.
void paint_surface(QPainter& painter, const QRectF& rect, const SurfaceStyle& style, bool dark);

}  // namespace quill::theme
