/*
 * Tries the session bus first and falls through to opening a folder whenever the bus, the service
 * or a proper reply is lacking.
 */
#include "panel/qt/file_manager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace quill::panel::qt {

bool show_in_file_manager(const QStringList& file_uris) {
    if (file_uris.isEmpty()) return false;
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface() != nullptr) {
        // Registered now, or started on demand by the bus.
        bool offered = bus.interface()->isServiceRegistered(service).value() ||
                       bus.interface()->activatableServiceNames().value().contains(service);
        if (offered) {
            QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                               service, QStringLiteral("ShowItems"));
            // ShowItems takes the URIs and then a startup id, so both arguments are needed to
            // match its signature.
            call << file_uris << QString();
            // Holds the calling thread for up to 5 seconds; a timeout comes back as an error
            // message and leads to the fallback.
            QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
            if (reply.type() == QDBusMessage::ReplyMessage) return true;
        }
    }
    QUrl folder = QUrl::fromLocalFile(QFileInfo(QUrl(file_uris.first()).toLocalFile()).absolutePath());
    return QDesktopServices::openUrl(folder);
}

}  // namespace quill::panel::qt
