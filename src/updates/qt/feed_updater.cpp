/*
 * Fetches the update feed and turns the answer into a release to offer, a notice or an error.
 * check() runs at most one request at a time, and its redirect and size handlers may abort it.
 * When the request ends, finished() stores the outcome first and then posts the action codes, so
 * the receiver can read available() and take_notice() at once. set_up_updater() is the way in: it
 * checks the address, builds the updater and starts it.
 */
#include "updates/qt/feed_updater.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace quill::updates::qt {
namespace {

constexpr TextPair kNotHttps{"The update feed address must use HTTPS.",
                             "Адреса стрічки оновлень має використовувати HTTPS."};
constexpr TextPair kCheckFailed{"Couldn’t check for updates: {}", "Не вдалося перевірити оновлення: {}"};
constexpr TextPair kInsecureRedirect{"The update feed redirected to an address without HTTPS.",
                                     "Стрічка оновлень переспрямувала на адресу без HTTPS."};
constexpr TextPair kTooLarge{"The update feed is too large.", "Стрічка оновлень завелика."};
constexpr TextPair kUpToDate{"Quillstack {} is the newest version.", "Quillstack {} — найновіша версія."};
constexpr TextPair kAvailable{
    "Quillstack {} is available. Choose “Update Available…” in the tray menu to open its page.",
    "Доступний Quillstack {}. Щоб відкрити його сторінку, виберіть «Доступне оновлення…» у меню в системному лотку."};

}  // namespace

std::string_view configured_feed() { return QUILLSTACK_UPDATE_FEED; }
std::string_view running_version() { return QUILLSTACK_VERSION; }

FeedUpdater::FeedUpdater(QUrl feed, std::string running_version, Timers& timers,
                         std::function<void(app::ActionCode)> post, TransportPolicy policy)
    : feed_(std::move(feed)),
      running_version_(std::move(running_version)),
      timers_(timers),
      post_(std::move(post)),
      policy_(policy) {}

FeedUpdater::~FeedUpdater() {
    if (reply_ != nullptr) {
        // Disconnecting comes first: abort() emits the finished signal, which would otherwise call
        // finished() on an object being destroyed.
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void FeedUpdater::start() {
    check(false);
    daily_ = timers_.start_repeating(kCheckInterval, std::chrono::hours(1), [this] { check(false); });
}

void FeedUpdater::check(bool user_asked) {
    // A user's request that arrives during a background check is remembered, so that check's
    // result becomes a notice too.
    user_asked_ = user_asked_ || user_asked;
    if (reply_ != nullptr) return;  // the running check answers this one too
    QNetworkRequest request(feed_);
    // With this policy a redirect is followed only after redirectAllowed is emitted, so the
    // handler below judges each target first.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(30'000);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Quillstack/%1").arg(QString::fromStdString(running_version_)));
    // finished() moves the error out but leaves the optional set, so a stale one would fail this
    // check too.
    reply_error_.reset();
    reply_ = network_.get(request);
    connect(reply_, &QNetworkReply::redirected, this, [this](const QUrl& target) {
        if (policy_.allows(target)) {
            emit reply_->redirectAllowed();
            return;
        }
        // The reason is set before abort(), because abort() emits finished and finished() prefers
        // this error to the network's own.
        reply_error_ = Error(kInsecureRedirect);
        reply_->abort();
    });
    connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        if (received <= kMaxFeedBytes) return;
        reply_error_ = Error(kTooLarge);
        reply_->abort();
    });
    connect(reply_, &QNetworkReply::finished, this, &FeedUpdater::finished);
}

void FeedUpdater::finished() {
    QNetworkReply* reply = reply_;
    // Cleared before anything is reported, so checking() is already false by then and a new check
    // can start. The reply is deleted later because this runs inside its own signal.
    reply_ = nullptr;
    reply->deleteLater();
    if (reply_error_) return report(std::move(reply_error_));
    if (reply->error() != QNetworkReply::NoError)
        return report(Error(fill(kCheckFailed, {reply->errorString().toStdString()})));
    auto items = parse_appcast(reply->readAll());
    if (!items) return report(items.error());
    if (auto newest = newest_update(*items, running_version_)) {
        available_ = app::UpdateRelease{newest->display_version, newest->page.toString().toStdString()};
        if (user_asked_) notice_ = fill(kAvailable, {newest->display_version});
        user_asked_ = false;
        post_(app::action::kUpdateShown);
        post_(app::action::kUpdateSessionOver);
        return;
    }
    // Only a readable feed with nothing newer withdraws an earlier offer; a failed check leaves it
    // in place.
    available_.reset();
    report(std::nullopt);
}

void FeedUpdater::report(std::optional<Error> error) {
    if (user_asked_) notice_ = error ? error->text() : fill(kUpToDate, {running_version_});
    user_asked_ = false;
    post_(app::action::kUpdateSessionOver);
}

std::optional<Text> FeedUpdater::take_notice() {
    auto notice = std::move(notice_);
    // A moved-from optional still counts as set, so without the reset the next call would return a
    // notice again.
    notice_.reset();
    return notice;
}

ConfiguredUpdater set_up_updater(std::string_view feed, Timers& timers, std::function<void(app::ActionCode)> post) {
    ConfiguredUpdater configured;
    if (feed.empty()) return configured;
    QUrl url(QString::fromUtf8(feed.data(), static_cast<qsizetype>(feed.size())));
    if (!TransportPolicy{}.allows(url)) {
        configured.slot = Text(kNotHttps);
        return configured;
    }
    configured.updater = std::make_unique<FeedUpdater>(url, std::string(running_version()), timers, std::move(post));
    configured.updater->start();
    // The slot holds a plain pointer to the object that updater owns, so updater has to live as
    // long as the slot is used.
    configured.slot = static_cast<app::Updater*>(configured.updater.get());
    return configured;
}

}  // namespace quill::updates::qt
