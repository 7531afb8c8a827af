#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "app/actions.h"
#include "app/dispatcher.h"
#include "app/guide_window.h"
#include "core/timer.h"
#include "guide/guide.h"
#include "theme/qt/surface.h"

namespace quill::guide::qt {

// What the guide needs from the application around it.
class GuideHost {
public:
    virtual ~GuideHost() = default;
    virtual store::Connection& store() = 0;
    virtual bool copy_only() = 0;
    // The global shortcut as the desktop names it (where only the compositor binds keys, the
    // key the user binds there); nothing while it is not registered.
    virtual std::optional<std::string> shortcut_display() = 0;
    // Queued for the controller, like every callback.
    virtual void post(app::ActionCode code) = 0;
    // Starts this application again with the paste-grant option, ending this process.
    virtual Result<> relaunch_after_grant() = 0;
    // This application is the one in front.
    virtual bool app_frontmost() = 0;
};

// The window of 592 × 500 and every element of it.
class GuideView final : public theme::qt::SurfaceView {
    Q_OBJECT
public:
    explicit GuideView(QWidget* parent = nullptr);

    void show_look(const guide::GuideLook& look);

    QLabel* title() const { return title_; }
    QLabel* subtitle() const { return subtitle_; }
    QLabel* heading() const { return heading_; }
    QLabel* explanation() const { return explanation_; }
    QLabel* steps_heading() const { return steps_heading_; }
    QLabel* steps() const { return steps_; }
    QPushButton* set_up_later() const { return set_up_later_; }
    theme::qt::SurfaceButton* main_button() const { return main_button_; }

    // The close button of the window: the controller decides.
    std::function<void()> on_close;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void apply_colors();

    QLabel* icon_;
    QLabel* title_;
    QLabel* subtitle_;
    theme::qt::SurfaceView* status_box_;
    QLabel* heading_;
    QLabel* explanation_;
    QLabel* steps_heading_;
    QLabel* steps_;
    QWidget* separator_;
    QPushButton* set_up_later_;
    theme::qt::SurfaceButton* main_button_;
};

// The getting-started guide as the controller drives it, and the actions it answers:
// show (18), the main button (29), finish (30) and its tick (31).
class GuideWindowWidget final : public app::GuideWindow, public app::ActionHandler {
public:
    GuideWindowWidget(GuideHost& host, Timers& timers, guide::GuideServices services);
    ~GuideWindowWidget() override;

    // Registers the guide's codes; false when another area holds one of them.
    void claim(app::Dispatcher& dispatcher);

    bool is_open() const override { return session_ != nullptr; }
    Result<> show() override;
    Result<> finish() override;
    void hide() override;
    Result<> continue_after_paste_grant() override;
    void shortcut_changed() override;

    Result<> perform(app::ActionCode code) override;

    GuideView* view() const { return view_.get(); }
    bool timer_running() const { return timer_ != nullptr; }

private:
    Result<> follow(Result<guide::GuideEffect> effect);
    void show_look();

    GuideHost& host_;
    Timers& timers_;
    guide::GuideServices services_;
    std::unique_ptr<guide::GuideSession> session_;
    std::unique_ptr<GuideView> view_;
    std::unique_ptr<Timer> timer_;
};

}  // namespace quill::guide::qt
