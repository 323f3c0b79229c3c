/*
 * Runs a ser2net process with a configuration written afresh at each launch. start() picks ports
 * and retries, launch() waits until the kernel's socket table shows the port listening, and log()
 * reads back the process's output. Configuration, log and pid file share one temporary directory.
 * Once a start has succeeded the port is fixed, so clients can find the bridge again after kill().
 */
#include "support/Ser2net.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

Ser2net::Ser2net(const QString &device, Kind kind)
    : m_device(device)
    , m_kind(kind)
    , m_port(freePort())
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Appended to, so the output of earlier launches survives a restart.
    m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("ser2net.log")), QIODevice::Append);
}

Ser2net::~Ser2net()
{
    kill();
}

quint16 Ser2net::freePort()
{
    QTcpServer probe;
    // Port 0 lets the system choose. The probe closes on return, so another process can take the
    // port before the bridge binds it; start() allows for that.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool Ser2net::isListening(quint16 port)
{
    // Looked up, not connected to: a probe connection would be a client of the bridge.
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // The table writes ports as four upper-case hex digits: 8080 becomes ":1F90" and 80 becomes
    // ":0050".
    const QByteArray local = QByteArray(":") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Field 1 is the local address with its port and field 3 the state, where 0A is listening.
        // Only the port is compared, so a listener on another IPv4 address matches too.
        if (fields.size() > 3 && fields[1].endsWith(local) && fields[3] == "0A")
            return true;
    }
    return false;
}

bool Ser2net::start()
{
    // A new port is tried only when the process has ended and no start has succeeded before. One
    // that still runs without listening ends the attempts.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (launch()) {
            m_started = true;
            return true;
        }
        // Taken by someone else between the look and the bind: another port, unless the
        // bridge comes back and must be where it was.
        if (m_started || isRunning())
            return false;
        m_port = freePort();
    }
    return false;
}

bool Ser2net::launch()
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
    // Closed before the launch so that the buffered text is on disk when ser2net reads it.
    config.close();
    // Debian puts it in /usr/sbin, which a user's PATH often lacks.
    QString program = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("ser2net"),
                                                 {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    if (program.isEmpty()) {
        // Written to the bridge's own log, so log() explains this failure like the others.
        QFile log(m_dir.filePath(QStringLiteral("ser2net.log")));
        if (log.open(QIODevice::Append))
            log.write("ser2net is not installed: sh scripts/install-deps.sh test installs it\n");
        return false;
    }
    m_process.start(program,
                    {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-c"), yaml, QStringLiteral("-P"),
                     m_dir.filePath(QStringLiteral("ser2net.pid"))});
    if (!m_process.waitForStarted(5000))
        return false;
    QDeadlineTimer deadline(5000);
    // Stops early when the process exits, for instance because the port was taken, instead of
    // using up the five seconds.
    while (!deadline.hasExpired() && isRunning()) {
        if (isListening(m_port))
            return true;
        // Lets QProcess notice an exit, which isRunning() depends on.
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
    // Waits for the end, so that isRunning() is false and the port can be bound again by the next
    // start().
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
    // Only the last 3000 bytes, which keeps a failure message short and holds the latest output.
    return QString::fromLocal8Bit(file.readAll().right(3000));
}
