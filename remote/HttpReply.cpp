/*
 * Writes one complete HTTP answer and then ends the connection. refuse() wraps plain words in a
 * small HTML page and passes it to respond(), which sends head and body together and takes over
 * the socket, down to its deletion. A caller must therefore not use the socket again.
 */
#include "remote/HttpReply.h"

#include "remote/RemoteServer.h"

#include <QTcpSocket>
#include <QTimer>

namespace {

QByteArray page(const QString &title, const QString &words)
{
    // Both are escaped first, then filled in by one arg() call, so a "%2" in the title stays text.
    return QStringLiteral("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                          "<title>Quorvel: %1</title></head>"
                          "<body style=\"font-family: sans-serif; margin: 2em; line-height: 1.4\">"
                          "<h1 style=\"font-size: 1.3em\">%1</h1><p>%2</p></body></html>")
        .arg(title.toHtmlEscaped(), words.toHtmlEscaped())
        .toUtf8();
}

} // namespace

namespace HttpReply {

void respond(QTcpSocket *socket, int status, const char *reason, const QByteArray &type, const QByteArray &body,
             const QList<QByteArray> &extra)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    head += "Content-Type: " + type + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Cache-Control: no-store\r\n"
            "X-Content-Type-Options: nosniff\r\n"
            "X-Frame-Options: DENY\r\n"
            "Referrer-Policy: no-referrer\r\n"
            "Content-Security-Policy: default-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action "
            "'none'\r\n"
            "Connection: close\r\n";
    for (const QByteArray &line : extra)
        head += line + "\r\n";
    socket->write(head + "\r\n" + body);
    // One request a connection: what else it sent is never read.
    socket->disconnect();
    // Connected after the disconnect() above, which would drop it, and before the close, which can
    // emit disconnected at once when nothing is left to write.
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    // The close waits for unsent bytes, so a peer that stops reading is cut off here; with the
    // socket as context, the timer dies with it.
    QTimer::singleShot(RemoteServer::HeadTimeoutMs, socket, &QTcpSocket::abort);
}

void refuse(QTcpSocket *socket, int status, const char *reason, const QString &words)
{
    respond(socket, status, reason, "text/html; charset=utf-8", page(QString::fromLatin1(reason), words));
}

QString howToPair()
{
    // The menu path is fixed text, so it must change along with the menu's own titles.
    return QStringLiteral(
        "To drive the robot from this phone, scan the code in Quorvel's window (\u30c4\u30fc\u30eb \u203a "
        "\u30b9\u30de\u30fc\u30c8\u30d5\u30a9\u30f3\u3067\u64cd\u4f5c\u2026) with its camera, or open the address "
        "shown "
        "there.");
}

QString tooManyTries()
{
    return QStringLiteral("Too many wrong tries from this address: wait a minute, then scan the code again.");
}

} // namespace HttpReply
