#pragma once

#include <QColor>
#include <QDBusVariant>
#include <QObject>
#include <QPalette>

#include <memory>

#include "app/language.h"
#include "theme/color_pairs.h"

class QWidget;

namespace quill::theme::qt {

QColor color(ColorPair pair, bool dark);
// The dark test: a palette whose window colour is dark.
bool is_dark(const QPalette& palette);
// A pair in the appearance the widget is drawn in.
QColor color(ColorPair pair, const QWidget& widget);

// Light or dark, built from the colour pairs for Qt's Fusion style.
QPalette palette(bool dark);

// Where the desktop says whether it prefers dark: the freedesktop settings portal over
// D-Bus, else the lightness of the desktop's own window colour.
class DesktopAppearance : public QObject {
    Q_OBJECT
public:
    // `desktop_palette`: the desktop's palette, taken before the application set its own.
    explicit DesktopAppearance(QPalette desktop_palette, QObject* parent = nullptr);
    ~DesktopAppearance() override;

    bool prefers_dark() const { return dark_; }
    // Whether the portal answered (else the window colour decides).
    bool from_portal() const { return portal_; }

signals:
    void changed(bool dark);

private slots:
    void portal_setting_changed(const QString& name_space, const QString& key, const QDBusVariant& value);

private:
    void set_dark(bool dark);
    bool window_colour_dark_;
    bool dark_ = false;
    bool portal_ = false;
};

// The application's appearance: the theme setting (follow the desktop, light, dark), the
// palette over Fusion, and its change at once for every open window.
class Theme : public QObject {
    Q_OBJECT
public:
    // Takes the desktop's palette and sets Fusion; call once the QApplication exists.
    explicit Theme(QObject* parent = nullptr);
    ~Theme() override;

    void apply(app::ThemeSetting setting);
    app::ThemeSetting setting() const { return setting_; }
    bool dark() const { return dark_; }
    // What the desktop itself shows, whatever the application's theme: the tray's colours.
    bool desktop_dark() const;
    QColor color(ColorPair pair) const { return theme::qt::color(pair, dark_); }

signals:
    // The appearance flipped; widgets get Qt's palette change as well.
    void changed(bool dark);
    void desktop_changed(bool dark);

private:
    void update();

    std::unique_ptr<DesktopAppearance> desktop_;
    app::ThemeSetting setting_ = app::ThemeSetting::System;
    bool dark_ = false;
    bool applied_ = false;
};

}  // namespace quill::theme::qt
