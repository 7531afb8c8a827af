/*
 * Decides whether the application looks light or dark and installs the matching palette over
 * Fusion. DesktopAppearance starts from the desktop's window colour, lets the settings portal
 * override it and signals each flip. Theme combines that answer with the user's setting in
 * update(), which sets the palette and announces the result. The desktop's palette has to be read
 * before Theme installs its own, so the order in the constructor matters.
 */
#include "theme/qt/theme.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QStyleFactory>
#include <QWidget>

namespace quill::theme::qt {
namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearanceNamespace = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

// The portal's color-scheme: 0 no preference, 1 prefer dark, 2 prefer light.
std::optional<std::uint32_t> scheme_value(const QVariant& value) {
    // Nothing comes back for a value that is no number. Numbers above 2 pass through, and both
    // callers then take them as light.
    QVariant inner = value;
    // Read() wraps the value in one variant more than SettingChanged does.
    while (inner.canConvert<QDBusVariant>() && inner.userType() == qMetaTypeId<QDBusVariant>())
        inner = inner.value<QDBusVariant>().variant();
    bool ok = false;
    std::uint32_t scheme = inner.toUInt(&ok);
    if (!ok) return std::nullopt;
    return scheme;
}

}  // namespace

QColor color(ColorPair pair, bool dark) { return QColor::fromRgb(static_cast<QRgb>(pair.get(dark)) | 0xFF000000u); }

// The panel fills lie far from the limit, about 29 for 0x1C1C1F and 242 for 0xF2F1F3, so a palette
// built by palette() reads back as the appearance it was built for. Keep that when changing the
// fill.
bool is_dark(const QPalette& palette) { return palette.color(QPalette::Active, QPalette::Window).lightness() < 128; }

QColor color(ColorPair pair, const QWidget& widget) { return color(pair, is_dark(widget.palette())); }

QPalette palette(bool dark) {
    const QColor window = color(role::kPanelFill, dark);
    const QColor text = color(role::kPrimaryText, dark);
    const QColor secondary = color(role::kSecondaryText, dark);
    const QColor control = color(role::kControlFill, dark);
    const QColor border = color(role::kBorder, dark);
    const QColor accent = color(role::kAccent, dark);
    const QColor selected = color(role::kSelectedFill, dark);

    QPalette result;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        bool disabled = group == QPalette::Disabled;
        result.setColor(group, QPalette::Window, window);
        // Being disabled changes text colours only; the window colour is the same in all three
        // groups.
        result.setColor(group, QPalette::WindowText, disabled ? secondary : text);
        result.setColor(group, QPalette::Base, control);
        result.setColor(group, QPalette::AlternateBase, window);
        result.setColor(group, QPalette::Text, disabled ? secondary : text);
        result.setColor(group, QPalette::PlaceholderText, secondary);
        result.setColor(group, QPalette::Button, control);
        result.setColor(group, QPalette::ButtonText, disabled ? secondary : text);
        result.setColor(group, QPalette::BrightText, accent);
        result.setColor(group, QPalette::Highlight, selected);
        result.setColor(group, QPalette::HighlightedText, accent);
        result.setColor(group, QPalette::Link, accent);
        result.setColor(group, QPalette::LinkVisited, accent);
        result.setColor(group, QPalette::ToolTipBase, control);
        result.setColor(group, QPalette::ToolTipText, text);
        // Fusion draws frames and bevels from these.
        result.setColor(group, QPalette::Light, dark ? border.lighter(130) : control);
        result.setColor(group, QPalette::Midlight, dark ? border : window);
        result.setColor(group, QPalette::Mid, border);
        result.setColor(group, QPalette::Dark, dark ? window.darker(130) : border.darker(115));
        result.setColor(group, QPalette::Shadow, dark ? QColor(0, 0, 0) : border.darker(160));
    }
    return result;
}

DesktopAppearance::DesktopAppearance(QPalette desktop_palette, QObject* parent)
    : QObject(parent), window_colour_dark_(is_dark(desktop_palette)), dark_(window_colour_dark_) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With no session bus the window colour's answer stands, and no later change is heard.
    if (!bus.isConnected()) return;
    QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings, "Read");
    read << QString(kAppearanceNamespace) << QString(kColorScheme);
    // A desktop without the portal answers at once with an error; a stuck one must not hold up the start.
    QDBusMessage reply = bus.call(read, QDBus::Block, 500);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        if (auto scheme = scheme_value(reply.arguments().first())) {
            portal_ = true;
            // Value 1 is dark, 0 falls back to the window colour and 2 is light. It is assigned
            // without set_dark(), since nobody can be connected to the signal during construction.
            dark_ = *scheme == 1 || (*scheme == 0 && window_colour_dark_);
        }
    }
    // Subscribes even when the read failed, so a portal that answers later still counts. The slot
    // is looked up by its text: a changed name or parameter type would show only at run time.
    bus.connect(kPortalService, kPortalPath, kPortalSettings, "SettingChanged", this,
                SLOT(portal_setting_changed(QString, QString, QDBusVariant)));
}

DesktopAppearance::~DesktopAppearance() = default;

void DesktopAppearance::portal_setting_changed(const QString& name_space, const QString& key,
                                               const QDBusVariant& value) {
    // The portal sends this signal for its other settings too.
    if (name_space != kAppearanceNamespace || key != kColorScheme) return;
    auto scheme = scheme_value(value.variant());
    if (!scheme) return;
    portal_ = true;
    set_dark(*scheme == 1 || (*scheme == 0 && window_colour_dark_));
}

void DesktopAppearance::set_dark(bool dark) {
    // Only a flip is signalled: going from 0 to 2 on a desktop with a light window colour emits
    // nothing.
    if (dark == dark_) return;
    dark_ = dark;
    emit changed(dark_);
}

Theme::Theme(QObject* parent) : QObject(parent) {
    desktop_ = std::make_unique<DesktopAppearance>(QApplication::palette());
    // The desktop's flip is passed on even under a fixed light or dark setting, where update()
    // then finds nothing to change once a palette is applied.
    connect(desktop_.get(), &DesktopAppearance::changed, this, [this](bool dark) {
        emit desktop_changed(dark);
        update();
    });
    QApplication::setStyle(QStyleFactory::create("Fusion"));
}

Theme::~Theme() = default;

bool Theme::desktop_dark() const { return desktop_->prefers_dark(); }

void Theme::apply(app::ThemeSetting setting) {
    setting_ = setting;
    update();
}

void Theme::update() {
    bool dark =
        setting_ == app::ThemeSetting::Dark || (setting_ == app::ThemeSetting::System && desktop_->prefers_dark());
    // The first call has to install the palette even when the answer equals the initial false;
    // later calls with the same answer stop here.
    if (applied_ && dark == dark_) return;
    dark_ = dark;
    applied_ = true;
    // The flag is stored first, so code reached by the palette events already sees the new value;
    // the signal follows once the palette is in place.
    QApplication::setPalette(palette(dark_));
    emit changed(dark_);
}

}  // namespace quill::theme::qt
