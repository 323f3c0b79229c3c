/*
 * Runs the mosquitto program as a child process on a loopback port, with its config, log and
 * password file in one temporary folder. start() writes the config anew, launches the broker and
 * succeeds only once a TCP connection is accepted, since a started process may not listen yet.
 * Port and options stay in the object, so url() fits the latest start() and a restart can return
 * to the same port. makePasswordFile() comes before the start() whose options name its result.
 */
#include "support/Mosquitto.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Port 0 lets the system pick a free one. The probe closes on return, so another process may take
// the port before the broker does; start() tries again for that case.
int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool accepts(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    const bool up = socket.waitForConnected(200);
    socket.abort();
    return up;
}

} // namespace

Mosquitto::~Mosquitto()
{
    kill();
}

QString Mosquitto::url() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_options.certFile.isEmpty() ? "mqtt" : "mqtts").arg(m_port);
}

bool Mosquitto::start(const Options &options)
{
    m_options = options;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The first attempt keeps a port from an earlier start, so clients can reconnect to the
        // same url(). Later attempts pick a new one, so port() and url() are to be read after
        // start() returns.
        if (m_port == 0 || attempt > 0)
            m_port = freePort();
        QFile config(m_dir.filePath(QStringLiteral("mosquitto.conf")));
        if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        QByteArray text = "listener " + QByteArray::number(m_port) + " 127.0.0.1\n" + "persistence false\n"
            + "log_dest file " + QFile::encodeName(m_dir.filePath(QStringLiteral("mosquitto.log"))) + "\n"
            + "log_type all\n" + "log_timestamp_format %H:%M:%S\n";
        // Without it the broker holds a small packet back until the peer's delayed ACK (40 ms).
        text += "set_tcp_nodelay true\n";
        // As root it would become the user "mosquitto", who cannot read the test's files.
        if (::geteuid() == 0)
            text += "user root\n";
        if (options.passwordFile.isEmpty())
            text += "allow_anonymous true\n";
        else
            text += "allow_anonymous false\npassword_file " + QFile::encodeName(options.passwordFile) + "\n";
        if (!options.certFile.isEmpty())
            text += "certfile " + QFile::encodeName(options.certFile) + "\nkeyfile "
                + QFile::encodeName(options.keyFile) + "\n";
        text += options.extraConfig;
        config.write(text);
        // Closing flushes the text to disk before the broker reads it.
        config.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // A test that dies without its destructors takes its broker with it.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), config.fileName()});
        if (!m_process.waitForStarted(3000))
            return false;
        QDeadlineTimer deadline(3000);
        // Ends early when the broker exits by itself, as on a port already taken, so the next
        // attempt need not wait out the 3 seconds.
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            if (accepts(m_port))
                return true;
            QThread::msleep(20);
        }
        kill();
    }
    return false;
}

void Mosquitto::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    stall(false);
    m_process.kill();
    m_process.waitForFinished(3000);
}

void Mosquitto::stall(bool stalled)
{
    if (m_process.state() == QProcess::Running)
        ::kill(pid_t(m_process.processId()), stalled ? SIGSTOP : SIGCONT);
}

QString Mosquitto::logTail(int lines) const
{
    QFile log(m_dir.filePath(QStringLiteral("mosquitto.log")));
    if (!log.open(QIODevice::ReadOnly))
        return QStringLiteral("(no mosquitto log)");
    const QList<QByteArray> all = log.readAll().split('\n');
    // With 100 pieces and lines = 40 this starts at piece 60; with 30 pieces the start is held at
    // 0 and the whole log is returned.
    return QString::fromUtf8(all.mid(qMax(0, int(all.size()) - lines)).join('\n'));
}

QString Mosquitto::makePasswordFile(const QString &user, const QString &password)
{
    const QString path = m_dir.filePath(QStringLiteral("passwords"));
    QProcess passwd;
    passwd.start(QStringLiteral("mosquitto_passwd"),
                 {QStringLiteral("-b"), QStringLiteral("-c"), path, user, password});
    passwd.waitForFinished(5000);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return passwd.exitCode() == 0 ? path : QString();
}
