#pragma once

#include <QObject>
#include <QString>

struct TrafficLine;

// A robot's traffic appended to a file per robot and day in a folder of the user's
// alone: every line is written as it comes, in one write, so a crash keeps every
// line before it. The folder's files are kept within a total size: the oldest go
// first. A file that cannot be written is said once (problem()); the robot is not
// affected.
class RobotSessionLog : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 DefaultLimitBytes = 64LL * 1024 * 1024;
    static constexpr qint64 MinimumLimitBytes = 64LL * 1024;

    explicit RobotSessionLog(QObject *parent = nullptr);
    ~RobotSessionLog() override;

    // Logging starts (true) or stops; the folder and bound in use are the app's.
    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }
    void setRobotName(const QString &name);
    void setFolder(const QString &folder) { m_folder = folder; closeFile(); }
    QString folder() const { return m_folder; }
    void setLimitBytes(qint64 bytes) { m_limit = qMax(MinimumLimitBytes, bytes); }
    qint64 limitBytes() const { return m_limit; }

    // The file lines go to now; empty while none is open.
    QString currentFile() const { return m_path; }
    // Why the log cannot be written, in the user's language (only the Monitor shows it), or empty.
    QString problem() const { return m_problem; }

    void write(const TrafficLine &line);
    // One line of text as the monitor shows it, with its wall-clock time.
    static QByteArray format(const TrafficLine &line);
    // A robot's name as part of a file name: nothing in it can leave the folder.
    static QString fileStem(const QString &robotName);

signals:
    void problemChanged(const QString &words);

private:
    bool openFor(qint64 wallMs);
    void closeFile();
    void fail(const QString &words);
    // Removes the oldest files of the folder until it is within the bound.
    void keepWithinLimit();

    bool m_enabled = false;
    QString m_robot;
    QString m_folder;
    qint64 m_limit = DefaultLimitBytes;
    QString m_path;
    QString m_day;
    int m_part = 0; // a day's file beyond a quarter of the bound goes on in a next part
    int m_fd = -1;
    qint64 m_writtenSinceCheck = 0;
    QString m_problem;
};
