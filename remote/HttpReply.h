#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QTcpSocket;

// The phone server's answers over plain HTTP: one request a connection, every answer
// with the headers that keep the page to itself.
namespace HttpReply {

void respond(QTcpSocket *socket, int status, const char *reason, const QByteArray &type, const QByteArray &body,
             const QList<QByteArray> &extra = {});
// A short page that says why.
void refuse(QTcpSocket *socket, int status, const char *reason, const QString &words);
// What a device that is not paired is told.
QString howToPair();
QString tooManyTries();

} // namespace HttpReply
