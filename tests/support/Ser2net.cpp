#include "support/Ser2net.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QThread>

Ser2net::Ser2net(const QString &device, Kind kind)
    : m_device(device)
    , m_kind(kind)
    , m_port(freePort())
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("ser2net.log")), QIODevice::Append);
}

Ser2net::~Ser2net()
{
    kill();
}

quint16 Ser2net::freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool Ser2net::isListening(quint16 port)
{
    // Looked up, not connected to: a probe connection would be a client of the bridge.
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray local = QByteArray(":") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[1].endsWith(local) && fields[3] == "0A")
            return true;
    }
    return false;
}

bool Ser2net::start()
{
    const QString yaml = m_dir.filePath(QStringLiteral("ser2net.yaml"));
    QFile config(yaml);
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QString accepter = m_kind == Kind::RawTcp ? QStringLiteral("tcp") : QStringLiteral("telnet(rfc2217),tcp");
    config.write(QStringLiteral("connection: &robot\n"
                                "    accepter: %1,127.0.0.1,%2\n"
                                "    connector: serialdev,%3,9600n81,local\n")
                     .arg(accepter)
                     .arg(m_port)
                     .arg(m_device)
                     .toUtf8());
    config.close();
    m_process.start(QStringLiteral("ser2net"),
                    {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-c"), yaml, QStringLiteral("-P"),
                     m_dir.filePath(QStringLiteral("ser2net.pid"))});
    if (!m_process.waitForStarted(5000))
        return false;
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired() && isRunning()) {
        if (isListening(m_port))
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return false;
}

void Ser2net::kill()
{
    if (!isRunning())
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

QString Ser2net::address() const
{
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(m_kind == Kind::RawTcp ? QStringLiteral("tcp") : QStringLiteral("rfc2217"))
        .arg(m_port);
}

QString Ser2net::log() const
{
    QFile file(m_dir.filePath(QStringLiteral("ser2net.log")));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(no ser2net log)");
    return QString::fromLocal8Bit(file.readAll().right(3000));
}
