/*
 * Shows the guide's window and keeps it in step with a GuideSession, which holds the guide's
 * state. Clicks, the close button and timer ticks do not touch the session directly: they post
 * action codes through the host, and the codes come back to perform(). There the session handles
 * the event, and follow() turns the resulting effect into closing, relaunching or redrawing. A
 * session lasts from show() to finish(), and an empty session_ means that the guide is closed; the
 * view is built at the first show() and then reused.
 */
#include "guide/qt/guide_window.h"

#include <QCloseEvent>
#include <QEvent>
#include <QIcon>
#include <QPainter>

#include "guide/guide_texts.h"
#include "theme/qt/theme.h"
#include "app/qt/design_frame.h"
#include "app/claims.h"
#include "app/qt/dialogs.h"
#include "app/qt/qt_text.h"

namespace quill::guide::qt {
namespace {

namespace texts = guide::texts;
using app::qt::DesignFrame;
using app::qt::qt_rect;

constexpr int kWidth = 592;
constexpr int kHeight = 500;
// Frames are x, y, width and height, with y measured up from the container's bottom edge, which is
// why qt_rect also gets the container's height. The title starts 500 - 451 - 30 = 19 pixels from
// the top, the main button 500 - 10 - 34 = 456.
constexpr DesignFrame kIcon{24, 435, 40, 40};
constexpr DesignFrame kTitle{76, 451, 484, 30};
constexpr DesignFrame kSubtitle{77, 427, 484, 23};
constexpr DesignFrame kStatusBox{24, 246, 544, 166};
// Inside the status box.
constexpr DesignFrame kHeading{16, 125, 512, 25};
// Reaches from 8 to 120, just under the heading at 125. The label wraps but does not grow, so a
// text needing more than 112 pixels is cut off.
constexpr DesignFrame kExplanation{16, 8, 512, 112};
constexpr DesignFrame kStepsHeading{24, 204, 544, 27};
constexpr DesignFrame kSteps{24, 61, 544, 139};
constexpr DesignFrame kSeparator{24, 55, 544, 1};
constexpr DesignFrame kSetUpLater{18, 10, 142, 34};
constexpr DesignFrame kMainButton{309, 10, 263, 34};

// A pixel size, unlike a point size, does not change with the font DPI, so the text keeps its
// proportion to the fixed frames.
QFont font_of(const QWidget& widget, int pixels, QFont::Weight weight) {
    QFont font = widget.font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Labels draw with WindowText and buttons with ButtonText, so setting both serves either. Roles
// set here stop following the inherited palette, so they must be set again when the theme changes.
void set_text_color(QWidget& widget, theme::ColorPair pair) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, theme::qt::color(pair, widget));
    palette.setColor(QPalette::ButtonText, theme::qt::color(pair, widget));
    widget.setPalette(palette);
}

// The application's icon from the desktop's icon theme, else a drawn stack of cards.
QPixmap application_icon(const QWidget& widget) {
    QIcon themed = QIcon::fromTheme(QStringLiteral("app.quillstack.Quillstack"));
    if (!themed.isNull()) return themed.pixmap(40, 40);
    // 80 device pixels at a ratio of 2 give a 40 by 40 icon. The painter works in those 40 units:
    // a tile of 38 placed at 1 leaves a margin of 1 all round.
    QPixmap pixmap(80, 80);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::qt::color(theme::role::kProminentButton, widget));
    painter.drawRoundedRect(QRectF(1, 1, 38, 38), 9, 9);
    // The rear card is translucent and must come first: the white one is drawn over it, 4 units
    // further left and down.
    painter.setBrush(QColor(255, 255, 255, 110));
    painter.drawRoundedRect(QRectF(13, 8, 18, 22), 3, 3);
    painter.setBrush(QColor(255, 255, 255));
    painter.drawRoundedRect(QRectF(9, 12, 18, 22), 3, 3);
    return pixmap;
}

}  // namespace

GuideView::GuideView(QWidget* parent) : theme::qt::SurfaceView(parent) {
    setWindowTitle(app::qt::qt_text(texts::kWindowTitle.get()));
    // The children have absolute frames and no layout, so they could not follow a resize.
    setFixedSize(kWidth, kHeight);
    set_surface_style(theme::SurfaceStyle{.fill = theme::role::kPanelFill});
    setAttribute(Qt::WA_TranslucentBackground, false);

    icon_ = new QLabel(this);
    icon_->setGeometry(qt_rect(kIcon, kHeight));
    title_ = new QLabel(app::qt::qt_text(texts::kTitle.get()), this);
    title_->setGeometry(qt_rect(kTitle, kHeight));
    title_->setFont(font_of(*title_, 23, QFont::DemiBold));
    subtitle_ = new QLabel(app::qt::qt_text(texts::kSubtitle.get()), this);
    subtitle_->setGeometry(qt_rect(kSubtitle, kHeight));
    subtitle_->setFont(font_of(*subtitle_, 13, QFont::Normal));

    status_box_ = new theme::qt::SurfaceView(this);
    status_box_->setGeometry(qt_rect(kStatusBox, kHeight));
    status_box_->set_surface_style(theme::SurfaceStyle{.fill = theme::role::kControlFill, .corner_radius = 12});
    heading_ = new QLabel(status_box_);
    // A child of the box, so its frame is converted with the box's height: 166 - 125 - 25 = 16
    // pixels below the box's top.
    heading_->setGeometry(qt_rect(kHeading, static_cast<int>(kStatusBox.height)));
    heading_->setFont(font_of(*heading_, 16, QFont::DemiBold));
    explanation_ = new QLabel(status_box_);
    explanation_->setGeometry(qt_rect(kExplanation, static_cast<int>(kStatusBox.height)));
    explanation_->setWordWrap(true);
    explanation_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    explanation_->setFont(font_of(*explanation_, 13, QFont::Normal));
    explanation_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    steps_heading_ = new QLabel(app::qt::qt_text(texts::kStepsHeading.get()), this);
    steps_heading_->setGeometry(qt_rect(kStepsHeading, kHeight));
    steps_heading_->setFont(font_of(*steps_heading_, 17, QFont::DemiBold));
    steps_ = new QLabel(this);
    steps_->setGeometry(qt_rect(kSteps, kHeight));
    steps_->setWordWrap(true);
    steps_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    steps_->setFont(font_of(*steps_, 13, QFont::Normal));
    steps_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    separator_ = new QWidget(this);
    separator_->setGeometry(qt_rect(kSeparator, kHeight));
    separator_->setAutoFillBackground(true);

    set_up_later_ = new QPushButton(app::qt::qt_text(texts::kSetUpLater.get()), this);
    set_up_later_->setGeometry(qt_rect(kSetUpLater, kHeight));
    // A hidden widget's shortcut does not fire, so Escape works only while the look shows this
    // button.
    set_up_later_->setShortcut(QKeySequence(Qt::Key_Escape));
    main_button_ = new theme::qt::SurfaceButton(QString(), this);
    main_button_->setGeometry(qt_rect(kMainButton, kHeight));
    main_button_->set_surface_style(theme::SurfaceStyle{.fill = theme::role::kProminentButton, .corner_radius = 8});
    main_button_->setFont(font_of(*main_button_, 13, QFont::DemiBold));
    main_button_->setShortcut(QKeySequence(Qt::Key_Return));
    main_button_->setDefault(true);
    apply_colors();
}

void GuideView::show_look(const guide::GuideLook& look) {
    heading_->setText(app::qt::qt_text(look.heading));
    explanation_->setText(app::qt::qt_text(look.explanation));
    steps_->setText(app::qt::qt_text(look.steps));
    main_button_->setText(app::qt::qt_text(look.main_button));
    set_up_later_->setVisible(look.set_up_later);
}

void GuideView::apply_colors() {
    // The drawn fallback icon uses a theme colour, so it is made again along with the text
    // colours.
    icon_->setPixmap(application_icon(*this));
    set_text_color(*title_, theme::role::kPrimaryText);
    set_text_color(*subtitle_, theme::role::kSecondaryText);
    set_text_color(*heading_, theme::role::kAccent);
    set_text_color(*explanation_, theme::role::kPrimaryText);
    set_text_color(*steps_heading_, theme::role::kPrimaryText);
    set_text_color(*steps_, theme::role::kPrimaryText);
    QPalette line = separator_->palette();
    line.setColor(QPalette::Window, theme::qt::color(theme::role::kBorder, *this));
    separator_->setPalette(line);
    // White on the prominent fill in both appearances.
    QPalette button = main_button_->palette();
    button.setColor(QPalette::ButtonText, theme::qt::is_dark(palette()) ? QColor(0x1C, 0x1C, 0x1F) : QColor(Qt::white));
    main_button_->setPalette(button);
}

void GuideView::changeEvent(QEvent* event) {
    theme::qt::SurfaceView::changeEvent(event);
    // apply_colors() sets palettes on the children only, so it does not bring this event back to
    // the view.
    if (event->type() == QEvent::PaletteChange) apply_colors();
}

void GuideView::closeEvent(QCloseEvent* event) {
    // Closing is the controller's to do: it stores the progress first.
    event->ignore();
    // Set by GuideWindowWidget to post kFinishGuide; the window stays visible until finish() hides
    // it.
    if (on_close) on_close();
}

GuideWindowWidget::GuideWindowWidget(GuideHost& host, Timers& timers, guide::GuideServices services)
    : host_(host), timers_(timers), services_(services) {}

GuideWindowWidget::~GuideWindowWidget() = default;

void GuideWindowWidget::claim(app::Dispatcher& dispatcher) { dispatcher.claim(app::claims::kGuideClaim, *this); }

Result<> GuideWindowWidget::show() {
    // Already open: the same session goes on, so the step reached is kept and the stored progress
    // is not read again.
    if (session_) {
        view_->show();
        view_->raise();
        view_->activateWindow();
        return {};
    }
    auto session = guide::GuideSession::open(services_, host_.copy_only());
    // On failure session_ stays empty and no window appears, so a later show() starts afresh.
    if (!session) return fail(session.error());
    session_ = std::move(*session);
    // finish() only hides the view, so the signals are connected once; connecting at each show()
    // would make one click post several actions.
    if (!view_) {
        view_ = std::make_unique<GuideView>();
        view_->on_close = [this] { host_.post(app::action::kFinishGuide); };
        QObject::connect(view_->set_up_later(), &QPushButton::clicked,
                         [this] { host_.post(app::action::kFinishGuide); });
        QObject::connect(view_->main_button(), &QPushButton::clicked,
                         [this] { host_.post(app::action::kAdvanceGuide); });
    }
    show_look();
    if (session_->wants_timer())
        timer_ = timers_.start_repeating(guide::kGuideTickInterval, guide::kGuideTickTolerance,
                                         [this] { host_.post(app::action::kGuideTick); });
    view_->show();
    view_->raise();
    view_->activateWindow();
    return {};
}

// Stores the progress while the session still exists, then closes the guide even if storing
// failed, and returns that error last. A second call finds no session and succeeds without doing
// anything.
Result<> GuideWindowWidget::finish() {
    if (!session_) return {};
    auto stored = session_->finish(host_.copy_only());
    timer_.reset();
    session_.reset();
    if (view_) view_->hide();
    return stored;
}

// Hides the window only: the session and timer stay, is_open() remains true, and show() brings the
// same guide back.
void GuideWindowWidget::hide() {
    if (view_) view_->hide();
}

Result<> GuideWindowWidget::continue_after_paste_grant() {
    // Needs a guide that is already open; without one there is nothing to continue, and that
    // counts as success.
    if (!session_) return {};
    return follow(session_->continue_after_grant(host_.copy_only()));
}

// The steps text names the shortcut, so an open guide is drawn again.
void GuideWindowWidget::shortcut_changed() {
    if (session_) show_look();
}

Result<> GuideWindowWidget::perform(app::ActionCode code) {
    switch (code) {
        case app::action::kShowGuide: return show();
        case app::action::kAdvanceGuide:
            // Actions are queued, so a click or tick can arrive after finish() has dropped the
            // session; it is then ignored.
            if (!session_) return {};
            return follow(session_->advance(host_.copy_only()));
        case app::action::kFinishGuide: return finish();
        case app::action::kGuideTick:
            if (!session_) return {};
            return follow(session_->tick(host_.copy_only(), host_.app_frontmost()));
        default: return {};
    }
}

// Carries out what the session decided. An error is passed on with the window, session and timer
// left as they were, so the user can try again. Close and Relaunch return at once, and only None
// goes on to the redraw.
Result<> GuideWindowWidget::follow(Result<guide::GuideEffect> effect) {
    if (!effect) return fail(effect.error());
    switch (*effect) {
        case guide::GuideEffect::Close: return finish();
        case guide::GuideEffect::Relaunch: return host_.relaunch_after_grant();
        case guide::GuideEffect::None: break;
    }
    if (session_) {
        // The timer is released as soon as the session stops waiting, for example once there is
        // nothing left to probe for.
        if (!session_->wants_timer()) timer_.reset();
        show_look();
    }
    return {};
}

// Needs both view_ and session_. Callers check session_ alone, which is enough because show()
// builds the view before it returns with a session.
void GuideWindowWidget::show_look() {
    view_->show_look(guide::guide_look(session_->state(), host_.shortcut_display(), session_->access_granted(),
                                       session_->consent()));
}

}  // namespace quill::guide::qt
