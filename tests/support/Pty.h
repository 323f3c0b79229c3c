#pragma once

#include <QByteArray>
#include <QString>

// A pseudo-terminal pair standing in for a robot on a serial line: the app opens
// slavePath() like any serial device, the test reads and writes the master side.
class Pty
{
public:
    Pty();
    ~Pty();
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    bool isValid() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }
    int masterFd() const { return m_master; }

    // Bytes the app wrote, waiting until n have arrived or the time is up.
    QByteArray read(int n, int timeoutMs = 2000);
    // Everything that arrives until the line has been quiet for quietMs.
    QByteArray readUntilQuiet(int quietMs = 100);
    // False when the app stops taking bytes before all were written.
    bool write(const QByteArray &bytes, int timeoutMs = 5000);
    // The device as the app has set it up; shares the app's line settings.
    int slaveFd() const { return m_slaveKeepAlive; }
    // Closes the master side, as a robot that goes away.
    void closeMaster();

private:
    qsizetype readSome(QByteArray &out);

    int m_master = -1;
    int m_slaveKeepAlive = -1;
    QString m_slavePath;
};
