/*
 * Checks the update feed from its parts up to the whole updater: parsing an appcast, ordering
 * versions, deciding which addresses may be fetched, and then complete checks over a real socket.
 * For those, a test stores a canned answer under a path, makes an updater pointed at that path,
 * and runs a Qt event loop until the updater posts its session-over code. The posted codes, the
 * available update and the notice are read after that. Server and updater share one thread, so
 * neither makes progress unless a loop is running. The daily schedule follows a stepped clock that
 * the test advances by hand.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <map>

#include "platform/fake/stepped_time.h"
#include "updates/qt/appcast.h"
#include "updates/qt/feed_updater.h"

namespace quill::updates::qt {
namespace {

// Both arguments go into the XML unescaped, so pass nothing containing & or <. The second item is
// fixed at 0.0.9, below the versions the tests pass in, so it is never the newest.
QByteArray appcast(const char* version, const char* link = "https://example.org/quillstack/releases") {
    return QByteArray(R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
<channel><title>Quillstack</title>
<item><title>Quillstack )") +
           version + R"(</title><link>)" + link + R"(</link>
<sparkle:version>)" +
           version +
           R"(</sparkle:version>
<enclosure url="https://example.org/quillstack.tar.gz" length="1" type="application/octet-stream"/></item>
<item><title>Old</title><enclosure url="https://example.org/old.tar.gz" sparkle:version="0.0.9" sparkle:shortVersionString="0.0.9 beta"/></item>
</channel></rss>)";
}

TEST(Appcast, ItemsGiveTheirVersionAndPage) {
    auto items = parse_appcast(appcast("0.3.0"));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[0].version, "0.3.0");
    EXPECT_EQ((*items)[0].page.toString().toStdString(), "https://example.org/quillstack/releases");
    // The enclosure's attributes stand in for missing elements; the download is the page then.
    EXPECT_EQ((*items)[1].version, "0.0.9");
    EXPECT_EQ((*items)[1].display_version, "0.0.9 beta");
    EXPECT_EQ((*items)[1].page.toString().toStdString(), "https://example.org/old.tar.gz");

    // A feed cannot make the browser open a local file.
    auto local = parse_appcast(appcast("0.3.0", "file:///etc/passwd"));
    ASSERT_TRUE(local);
    EXPECT_TRUE((*local)[0].page.isEmpty());

    // Empty input, plain text, well-formed XML with another root, and a feed cut off half-way give
    // no value at all, rather than an empty list.
    for (const char* broken : {"", "not a feed", "<html><body/></html>", "<rss><channel><item>"})
        EXPECT_FALSE(parse_appcast(broken)) << broken;
}

TEST(Appcast, VersionsCompareByTheirNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Parts compare as numbers, so 1.10 is above 1.9 and 1.02 equals 1.2. An extra numeric part
    // ranks higher, even a zero (1.2 is below 1.2.0), while a letter suffix marks a pre-release:
    // 1.2b1 and 1.2-rc1 come before 1.2.
    const Case cases[] = {
        {"1.10", "1.9", 1},  {"1.2", "1.2.0", -1},  {"1.2.1", "1.2", 1}, {"0.1.0", "0.1.0", 0}, {"1.2b1", "1.2", -1},
        {"1.2", "1.2b1", 1}, {"1.2b2", "1.2b1", 1}, {"2", "10", -1},     {"1.02", "1.2", 0},    {"1.2-rc1", "1.2", -1},
    };
    for (const Case& c : cases) {
        int order = compare_versions(c.a, c.b);
        // Reduces the result to its sign, so compare_versions may return any magnitude: 7 gives 1
        // - 0 = 1, and -3 gives 0 - 1 = -1.
        EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " vs " << c.b;
    }
    auto items = parse_appcast(appcast("0.3.0"));
    EXPECT_EQ(newest_update(*items, "0.1.0")->version, "0.3.0");
    // An equal version is no update; the item must be strictly newer than the installed one.
    EXPECT_FALSE(newest_update(*items, "0.3.0"));
}

TEST(TransportPolicy, OnlyHttpsUnlessATestServesTheLoopback) {
    TransportPolicy production;
    // The flag admits plain HTTP to the loopback address; another host over HTTP stays refused, as
    // the last check shows.
    TransportPolicy test{true};
    EXPECT_TRUE(production.allows(QUrl("https://example.org/appcast.xml")));
    EXPECT_FALSE(production.allows(QUrl("http://example.org/appcast.xml")));
    EXPECT_FALSE(production.allows(QUrl("http://127.0.0.1:8080/appcast.xml")));
    EXPECT_FALSE(production.allows(QUrl("file:///tmp/appcast.xml")));
    EXPECT_FALSE(production.allows(QUrl("ftp://example.org/appcast.xml")));
    EXPECT_TRUE(test.allows(QUrl("http://127.0.0.1:8080/appcast.xml")));
    EXPECT_FALSE(test.allows(QUrl("http://example.org/appcast.xml")));
}

TEST(ConfiguredUpdater, NoFeedNoUpdaterAndAPlainHttpFeedIsAnErrorText) {
    platform::fake::SteppedTime time;
    auto none = set_up_updater("", time, [](app::ActionCode) {});
    EXPECT_TRUE(std::holds_alternative<std::monostate>(none.slot));
    auto plain = set_up_updater("http://example.org/appcast.xml", time, [](app::ActionCode) {});
    // Must hold before std::get below, which throws when the variant holds another alternative.
    ASSERT_TRUE(std::holds_alternative<Text>(plain.slot));
    EXPECT_EQ(std::get<Text>(plain.slot).en, "The update feed address must use HTTPS.");
    EXPECT_FALSE(plain.updater);
}

// A plain HTTP server on the loopback address with canned answers by path.
class FeedServer {
public:
    FeedServer() {
        // Port 0 lets the system pick a free port, which url() reads back, so parallel runs do not
        // collide. A constructor cannot use ASSERT_TRUE, because that macro returns a value.
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* client = server_.nextPendingConnection()) {
                QObject::connect(client, &QTcpSocket::readyRead, client, [this, client] {
                    QByteArray request = client->readAll();
                    // The request line "GET /appcast.xml HTTP/1.1" splits at spaces, and index 1
                    // is "/appcast.xml". value() gives an empty array when there is no such part,
                    // where indexing would be out of range.
                    QByteArray path = request.split(' ').value(1);
                    ++requests[path.toStdString()];
                    // A path without a canned answer writes nothing, so the client just sees the
                    // connection close.
                    client->write(responses[path.toStdString()]);
                    // Closes after the pending bytes have been written, so the answer is not cut
                    // off.
                    client->disconnectFromHost();
                });
                QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            }
        });
    }
    QUrl url(const char* path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }
    static QByteArray ok(const QByteArray& body) {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }
    static QByteArray redirect(const QByteArray& location) {
        return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }

    std::map<std::string, QByteArray> responses;
    std::map<std::string, int> requests;

private:
    QTcpServer server_;
};

class FeedUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override { set_language(Language::English); }

    // Runs one check the user asked for and waits for its end (action 37).
    void check(FeedUpdater& updater) {
        posted.clear();
        QEventLoop loop;
        // Refers to the local loop, so it has to be cleared before this function returns.
        done = [&] { loop.quit(); };
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(15'000);
        updater.check(true);
        // quit() does nothing to a loop that is not yet running, so the session must end from
        // within exec(). If it never does, the guard stops the loop after 15 seconds and the
        // test's expectations fail instead of hanging.
        loop.exec();
        done = nullptr;
    }

    std::unique_ptr<FeedUpdater> make(const char* path) {
        return std::make_unique<FeedUpdater>(
            server.url(path), "0.1.0", time,
            [this](app::ActionCode code) {
                posted.push_back(code);
                // The code is recorded first, so the list is complete when the loop stops. done is
                // empty while nobody waits.
                if (code == app::action::kUpdateSessionOver && done) done();
            },
            TransportPolicy{true});
    }

    FeedServer server;
    platform::fake::SteppedTime time;
    std::vector<app::ActionCode> posted;
    std::function<void()> done;
};

TEST_F(FeedUpdaterTest, ANewerVersionIsOfferedWithItsPage) {
    server.responses["/appcast.xml"] = FeedServer::ok(appcast("0.2.0"));
    auto updater = make("/appcast.xml");
    check(*updater);
    EXPECT_EQ(posted, (std::vector<app::ActionCode>{app::action::kUpdateShown, app::action::kUpdateSessionOver}));
    ASSERT_TRUE(updater->available());
    EXPECT_EQ(updater->available()->version, "0.2.0");
    EXPECT_EQ(updater->available()->page, "https://example.org/quillstack/releases");
    auto notice = updater->take_notice();
    ASSERT_TRUE(notice);
    EXPECT_NE(notice->en.find("0.2.0 is available"), std::string::npos);
    EXPECT_FALSE(updater->take_notice());
}

TEST_F(FeedUpdaterTest, TheSameVersionIsUpToDate) {
    server.responses["/appcast.xml"] = FeedServer::ok(appcast("0.1.0"));
    auto updater = make("/appcast.xml");
    check(*updater);
    EXPECT_EQ(posted, std::vector<app::ActionCode>{app::action::kUpdateSessionOver});
    EXPECT_FALSE(updater->available());
    EXPECT_EQ(updater->take_notice()->en, "Quillstack 0.1.0 is the newest version.");
}

TEST_F(FeedUpdaterTest, AMalformedFeedIsTheUpdatersErrorText) {
    // The transfer itself succeeds with status 200, so the error can come only from parsing.
    server.responses["/appcast.xml"] = FeedServer::ok("<html>maintenance</html>");
    auto updater = make("/appcast.xml");
    check(*updater);
    EXPECT_EQ(posted, std::vector<app::ActionCode>{app::action::kUpdateSessionOver});
    EXPECT_EQ(updater->take_notice()->en, "The update feed is not a valid appcast.");
}

TEST_F(FeedUpdaterTest, ARedirectToPlainHttpIsRefusedAndOneWithinTheAllowedOnesFollowed) {
    server.responses["/moved.xml"] = FeedServer::redirect("http://example.org/appcast.xml");
    auto refused = make("/moved.xml");
    check(*refused);
    EXPECT_EQ(refused->take_notice()->en, "The update feed redirected to an address without HTTPS.");
    EXPECT_FALSE(refused->available());

    // The target is an absolute loopback address with the server's port, which the test policy
    // allows.
    server.responses["/old.xml"] = FeedServer::redirect(server.url("/appcast.xml").toString().toUtf8());
    server.responses["/appcast.xml"] = FeedServer::ok(appcast("0.2.0"));
    auto followed = make("/old.xml");
    check(*followed);
    EXPECT_TRUE(followed->available());
}

TEST_F(FeedUpdaterTest, AFailedConnectionIsReportedOnlyWhenTheUserAsked) {
    auto updater = std::make_unique<FeedUpdater>(
        QUrl("http://127.0.0.1:1/appcast.xml"), "0.1.0", time,
        [this](app::ActionCode code) {
            posted.push_back(code);
            if (code == app::action::kUpdateSessionOver && done) done();
        },
        TransportPolicy{true});
    check(*updater);
    auto notice = updater->take_notice();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->en.starts_with("Couldn’t check for updates: ")) << notice->en;
}

TEST_F(FeedUpdaterTest, TheBackgroundCheckRunsAtStartAndThenDaily) {
    server.responses["/appcast.xml"] = FeedServer::ok(appcast("0.1.0"));
    auto updater = make("/appcast.xml");
    QEventLoop loop;
    // Stays set for both runs of the loop below, the first check and the daily one.
    done = [&] { loop.quit(); };
    updater->start();
    loop.exec();
    EXPECT_EQ(server.requests["/appcast.xml"], 1);
    EXPECT_FALSE(updater->take_notice());  // nobody asked: nothing to say
    time.advance(std::chrono::hours(23));
    EXPECT_FALSE(updater->checking());
    time.advance(std::chrono::hours(1));
    // Advancing to 24 hours starts the check at once, but its answer needs the loop to run again.
    EXPECT_TRUE(updater->checking());
    loop.exec();
    EXPECT_EQ(server.requests["/appcast.xml"], 2);
}

}  // namespace
}  // namespace quill::updates::qt

int main(int argc, char** argv) {
    // Sockets, timers and event loops need the application object, so it exists before the first
    // test and outlives the last.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
