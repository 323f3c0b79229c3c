#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real Mosquitto broker on 127.0.0.1, on a free port, with a config file of its
// own in a temporary folder; ended (killed) when it goes. Its log is kept for the
// test to print when something fails.
class Mosquitto
{
public:
    struct Options
    {
        QString passwordFile; // mosquitto_passwd's; anonymous clients are let in without one
        QString certFile; // with keyFile: a TLS listener
        QString keyFile;
        QByteArray extraConfig; // further lines, such as a plugin's
    };

    Mosquitto() = default;
    ~Mosquitto();
    Mosquitto(const Mosquitto &) = delete;
    Mosquitto &operator=(const Mosquitto &) = delete;

    // Starts it (on the same port when started before); false when it would not listen.
    bool start(const Options &options = {});
    // kill -9: the connections break without a goodbye.
    void kill();
    // SIGSTOP (true) or SIGCONT: a stalled broker, its connections open and silent.
    void stall(bool stalled);
    int port() const { return m_port; }
    QString url() const;
    QString folder() const { return m_dir.path(); }
    // The broker's last lines of log.
    QString logTail(int lines = 40) const;
    // A user and password file for it (mosquitto_passwd -b).
    QString makePasswordFile(const QString &user, const QString &password);

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    Options m_options;
    int m_port = 0;
};
