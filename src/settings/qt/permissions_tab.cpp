/*
 * Draws the status of clipboard access, auto-paste and launch at login on one settings page and
 * keeps it current while a background probe runs. A refresh or a press of "Check Again" hands the
 * live checkbox states to the pane, which works out a view that is then copied into the widgets.
 * If a probe is running after that, a repeating timer polls the pane until it reports the end, and
 * the view is drawn once more. New questions are asked only while the page is on screen, so a
 * hidden tab keeps its last texts until the next refresh.
 */
#include "settings/qt/permissions_tab.h"

#include <QDesktopServices>
#include <QFrame>
#include <QPainter>
#include <QTabWidget>
#include <QUrl>

#include <algorithm>

#include "settings/settings_texts.h"
#include "theme/qt/theme.h"
#include "app/qt/qt_text.h"

namespace quill::settings::qt {
namespace {

namespace texts = settings::texts;
using settings::RowStatus;
using app::qt::DesignFrame;

// Frames measure y upward from the bottom of the page, so the first row, at 155, is the topmost.
// The order here matches kRowTitles, rows_ and the row numbers in button_pressed.
constexpr double kRowY[] = {155, 95, 35};
constexpr TextPair kRowTitles[] = {texts::kClipboardRow, texts::kAutoPasteRow, texts::kLaunchAtLogin};

// A check in a filled circle, a minus in a ring, or an exclamation mark in a ring.
QPixmap status_icon(RowStatus status, const QWidget& widget) {
    constexpr int kSize = 24;
    // Twice the pixels at a device pixel ratio of 2: the painter below still works in 24 × 24
    // units, with the centre at (12, 12).
    QPixmap pixmap(kSize * 2, kSize * 2);
    pixmap.setDevicePixelRatio(2);
    // A new pixmap starts with undefined contents, so it has to be cleared before anything is
    // drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QRectF circle(2.5, 2.5, kSize - 5, kSize - 5);
    QColor tint = status == RowStatus::Fine      ? theme::qt::color(theme::role::kPositive, widget)
                  : status == RowStatus::Neutral ? theme::qt::color(theme::role::kSecondaryText, widget)
                                                 : theme::qt::color(theme::role::kCaution, widget);
    QPointF c = circle.center();
    if (status == RowStatus::Fine) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawEllipse(circle);
        painter.setPen(
            QPen(theme::qt::color(theme::role::kControlFill, false), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({c + QPointF(-4.5, 0.2), c + QPointF(-1.3, 3.4), c + QPointF(4.6, -3.6)}));
        return pixmap;
    }
    painter.setPen(QPen(tint, 1.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);
    painter.setPen(QPen(tint, 2.2, Qt::SolidLine, Qt::RoundCap));
    if (status == RowStatus::Neutral) {
        painter.drawLine(c + QPointF(-4.5, 0), c + QPointF(4.5, 0));
    } else {
        painter.drawLine(c + QPointF(0, -5), c + QPointF(0, 1.5));
        // With the round cap of this pen a single point comes out as a dot 2.2 units wide.
        painter.drawPoint(c + QPointF(0, 5));
    }
    return pixmap;
}

QFont bold(const QWidget& widget, int pixels) {
    QFont font = widget.font();
    font.setPixelSize(pixels);
    font.setBold(true);
    return font;
}

}  // namespace

// The page is the QObject parent and so deletes this object. Both checkboxes are kept as
// references and read later, so they must outlive the tab's last refresh. Nothing is asked here:
// the headline and status texts stay empty until the first refresh on screen.
PermissionsTab::PermissionsTab(app::qt::DesignPage& page, settings::PermissionServices services, Timers& timers,
                               const QCheckBox& copy_only, const QCheckBox& paused)
    : QObject(&page), page_(page), pane_(services), timers_(timers), copy_only_(copy_only), paused_(paused) {
    headline_ = page.place(new QLabel, [](double w, double) {
        // The headline ends at 14 + (w - 166) = w - 152, two units short of the "Check Again"
        // button at w - 150. The lower bound keeps the width positive on a very narrow page.
        return DesignFrame{14, 216, std::max(w - 166, 1.0), 24};
    });
    headline_->setFont(bold(*headline_, 14));
    check_again_ = page.place(new QPushButton(app::qt::qt_text(texts::kCheckAgain.get())), [](double w, double) {
        return DesignFrame{w - 150, 214, 140, 30};
    });
    // Push buttons in a QDialog are auto-default, so Enter would otherwise press this one when it
    // has the focus instead of the dialog's default button.
    check_again_->setAutoDefault(false);
    connect(check_again_, &QPushButton::clicked, this, &PermissionsTab::ask_again);
    for (double y : {143.0, 83.0}) {
        auto* line = page.place(new QFrame, [y](double w, double) {
            return DesignFrame{47, y, std::max(w - 61, 1.0), 1};
        });
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setStyleSheet(QStringLiteral("color: %1;").arg(theme::qt::color(theme::role::kBorder, page).name()));
    }
    for (int i = 0; i < 3; ++i) {
        double y = kRowY[i];
        Row& row = rows_[i];
        row.icon = page.place(new QLabel, [y](double, double) { return DesignFrame{14, y + 7, 24, 24}; });
        row.icon->setAccessibleName({});
        row.title = page.place(new QLabel(app::qt::qt_text(kRowTitles[i].get())), [y](double w, double) {
            return DesignFrame{47, y + 20, std::max(w - 61, 1.0), 18};
        });
        row.title->setFont(bold(*row.title, 13));
        row.status = page.place(new QLabel, [y](double w, double) {
            return DesignFrame{47, y, std::max(w - 61, 1.0), 19};
        });
        QPalette secondary = row.status->palette();
        secondary.setColor(QPalette::WindowText, theme::qt::color(theme::role::kSecondaryText, page));
        row.status->setPalette(secondary);
        row.button = new QPushButton(app::qt::qt_text(texts::kManage.get()));
        // Sized to its title, its right edge where the design puts it.
        page.place(row.button, [y, button = row.button](double w, double) {
            // A size hint of 140 gives a width of 148 and a left edge at w - 162; a hint of 100
            // stays at the minimum of 127.
            double width = std::max(127, button->sizeHint().width() + 8);
            return DesignFrame{w - 14 - width, y + 15, width, 29};
        });
        row.button->setAutoDefault(false);
        row.button->hide();
        connect(row.button, &QPushButton::clicked, this, [this, i] { button_pressed(i); });
    }
}

PermissionsTab::~PermissionsTab() = default;

bool PermissionsTab::on_screen() const {
    if (!page_.isVisible()) return false;
    // The direct parent of a tab's page is the tab widget's internal stack, so the search climbs
    // to the nearest QTabWidget. Outside of one, visibility alone decides.
    for (QWidget* parent = page_.parentWidget(); parent != nullptr; parent = parent->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(parent)) return tabs->currentWidget() == &page_;
    return true;
}

settings::PaneInputs PermissionsTab::inputs() const { return {copy_only_.isChecked(), paused_.isChecked()}; }

void PermissionsTab::refresh() {
    if (!on_screen()) return;
    pane_.refresh(true, inputs());
    // A timer already held goes on serving the running probe, so repeated refreshes don't start a
    // second one.
    if (pane_.probe_running() && !probe_timer_)
        probe_timer_ =
            timers_.start_repeating(settings::kProbePollInterval, std::chrono::milliseconds(10), [this] { poll(); });
    show_view();
}

void PermissionsTab::ask_again() {
    if (!on_screen()) return;
    pane_.check_again(true, inputs());
    if (pane_.probe_running() && !probe_timer_)
        probe_timer_ =
            timers_.start_repeating(settings::kProbePollInterval, std::chrono::milliseconds(10), [this] { poll(); });
    show_view();
}

void PermissionsTab::poll() {
    bool visible = on_screen();
    if (pane_.poll_probe(visible, inputs())) return;
    // Dropping the timer ends the polling and lets a later refresh start a new one. The probe is
    // polled to its end even when the tab is hidden; only the drawing is skipped then.
    probe_timer_.reset();
    if (visible) show_view();
}

void PermissionsTab::show_view() {
    const settings::PermissionsView& view = pane_.view();
    headline_->setText(app::qt::qt_text(view.headline));
    show_row(rows_[0], view.clipboard, kRowTitles[0].get());
    show_row(rows_[1], view.auto_paste, kRowTitles[1].get());
    show_row(rows_[2], view.login, kRowTitles[2].get());
}

void PermissionsTab::show_row(Row& row, const settings::PermissionRow& model, std::string_view title) {
    row.icon->setPixmap(status_icon(model.status, page_));
    row.status->setText(app::qt::qt_text(model.text));
    row.status->setToolTip(app::qt::qt_text(model.text));
    QString button_title = app::qt::qt_text(model.button_title);
    // The button's frame is computed from its size hint, so a new title needs a new layout. An
    // unchanged title skips that work.
    if (row.button->text() != button_title) {
        row.button->setText(button_title);
        page_.place_again();
    }
    // Buttons of different rows can carry the same title, so the spoken name adds the row's title.
    row.button->setAccessibleName(app::qt::qt_text(fill(texts::kButtonForRow.get(), {model.button_title, title})));
    row.button->setVisible(model.button_visible);
}

void PermissionsTab::button_pressed(int row) {
    // When the auto-paste button stands for a restart, control passes to the window and no refresh
    // follows, as the window may be closing. In every other case, including a restart with no
    // callback set, the press ends in a refresh.
    if (row == 1) {
        if (pane_.auto_paste_button_restarts() && on_save_and_restart) {
            on_save_and_restart();
            return;
        }
    } else if (row == 2) {
        if (auto folder = pane_.login_settings())
            QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder->string())));
    }
    refresh();
}

}  // namespace quill::settings::qt
