#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/actions.h"
#include "app/controller.h"
#include "app/updater.h"
#include "core/timer.h"
#include "updates/qt/appcast.h"

class QNetworkReply;

namespace quill::updates::qt {

inline constexpr std::chrono::hours kCheckInterval{24};
// A feed is a few kilobytes; anything this large is not one.
inline constexpr qint64 kMaxFeedBytes = 1 << 20;

// Installing is the package manager's job on Linux: the updater only reads the feed, in the
// background at launch and then daily, and points the user to the new release's page.
class FeedUpdater final : public QObject, public app::Updater {
    Q_OBJECT
public:
    // `post` queues the controller's update actions (36 found, 37 check over).
    FeedUpdater(QUrl feed, std::string running_version, Timers& timers, std::function<void(app::ActionCode)> post,
                TransportPolicy policy = {});
    ~FeedUpdater() override;

    // The first check now, then one a day.
    void start();

    void check(bool user_asked) override;
    std::optional<app::UpdateRelease> available() const override { return available_; }
    std::optional<Text> take_notice() override;

    bool checking() const { return reply_ != nullptr; }

private:
    void finished();
    void report(std::optional<Error> error);

    QUrl feed_;
    std::string running_version_;
    Timers& timers_;
    std::function<void(app::ActionCode)> post_;
    TransportPolicy policy_;
    QNetworkAccessManager network_;
    QNetworkReply* reply_ = nullptr;
    std::optional<Error> reply_error_;
    std::unique_ptr<Timer> daily_;
    bool user_asked_ = false;
    std::optional<app::UpdateRelease> available_;
    std::optional<Text> notice_;
};

// The feed this build was configured with (QUILLSTACK_UPDATE_FEED): none gives no updater
// at all; an address that is not HTTPS gives the error text the menu item shows.
struct ConfiguredUpdater {
    std::unique_ptr<FeedUpdater> updater;
    app::UpdaterSlot slot;
};
ConfiguredUpdater set_up_updater(std::string_view feed, Timers& timers, std::function<void(app::ActionCode)> post);

// The feed address baked into this build; empty when there is none.
std::string_view configured_feed();
std::string_view running_version();

}  // namespace quill::updates::qt
