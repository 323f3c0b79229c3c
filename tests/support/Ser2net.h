#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real ser2net bridge on 127.0.0.1 in front of a device (a pseudo-terminal robot),
// serving it as raw TCP or as telnet with RFC 2217, on a free port of its own. It is
// ended when it goes; log() is what it said, for a failure's explanation.
class Ser2net
{
public:
    enum class Kind { RawTcp, Rfc2217 };

    Ser2net(const QString &device, Kind kind);
    ~Ser2net();
    Ser2net(const Ser2net &) = delete;
    Ser2net &operator=(const Ser2net &) = delete;

    // Starts it (again, on the same port); false when it does not listen within a few seconds.
    bool start();
    // Ends it at once, as a bridge that loses power would stop answering.
    void kill();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    quint16 port() const { return m_port; }
    // "tcp://127.0.0.1:PORT" or "rfc2217://127.0.0.1:PORT".
    QString address() const;
    QString log() const;

    // A port nothing listens on right now.
    static quint16 freePort();
    // True when something listens on the loopback port.
    static bool isListening(quint16 port);

private:
    bool launch();

    QString m_device;
    Kind m_kind;
    quint16 m_port = 0;
    bool m_started = false;
    QTemporaryDir m_dir;
    QProcess m_process;
};
