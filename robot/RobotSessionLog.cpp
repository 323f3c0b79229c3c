/*
 * Appends a robot's traffic to daily text files and keeps their folder within a byte limit.
 * write() has openFor() pick the file for the line's day, writes the formatted line and now and
 * then starts a next part and prunes. Descriptor, path and day belong together and closeFile()
 * resets them as one. A failure leaves the log enabled, so the next line tries again.
 */
#include "robot/RobotSessionLog.h"

#include "robot/RobotTraffic.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RobotSessionLog::RobotSessionLog(QObject *parent)
    : QObject(parent)
{
}

RobotSessionLog::~RobotSessionLog()
{
    closeFile();
}

void RobotSessionLog::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    if (!on) {
        closeFile();
        if (!m_problem.isEmpty()) {
            m_problem.clear();
            emit problemChanged(m_problem);
        }
    }
}

void RobotSessionLog::setRobotName(const QString &name)
{
    if (name == m_robot)
        return;
    m_robot = name;
    closeFile(); // the next line opens the file of the new name
}

QString RobotSessionLog::fileStem(const QString &robotName)
{
    // Percent-escaped, so that "/", ".." or a leading dot stay inside the folder and
    // two names never share a file.
    QByteArray stem = robotName.toUtf8().toPercentEncoding(QByteArray(), QByteArray("."));
    // An empty name gets a stem too. A robot really named "%00" encodes to "%2500", so the two
    // stay apart.
    if (stem.isEmpty())
        stem = "%00";
    return QString::fromLatin1(stem);
}

QByteArray RobotSessionLog::format(const TrafficLine &line)
{
    const QString time = QDateTime::fromMSecsSinceEpoch(line.wallMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    QString text;
    if (line.direction == TrafficLine::Received)
        text = QStringLiteral("%1 <- robot %2 | %3\n").arg(time, line.hex(), line.text());
    else
        text = QStringLiteral("%1 -> robot %2 (%3) | %4\n").arg(time, line.frameWords(), line.source, line.hex());
    return text.toUtf8();
}

void RobotSessionLog::write(const TrafficLine &line)
{
    if (!m_enabled)
        return;
    if (!openFor(line.wallMs))
        return;
    const QByteArray bytes = format(line);
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the line or be interrupted by a signal; the loop goes on
        // from done until all bytes are out.
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(QCoreApplication::translate("RobotSessionLog", "The session log %1 could not be written: %2.")
                     .arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
            closeFile();
            return;
        }
        done += n;
    }
    m_writtenSinceCheck += bytes.size();
    // The file's size is looked at only after a sixteenth of the limit has been written: at the
    // default 64 MiB that is about every 4 MiB, with a next part once the file exceeds 16 MiB.
    if (m_writtenSinceCheck > m_limit / 16) {
        m_writtenSinceCheck = 0;
        if (QFileInfo(m_path).size() > m_limit / 4) {
            const QString day = m_day;
            closeFile();
            // Put back because closeFile() cleared it: openFor() starts again at part 0 when the
            // day differs from m_day.
            m_day = day; // the same day, its next part
            ++m_part;
        }
        keepWithinLimit();
    }
}

bool RobotSessionLog::openFor(qint64 wallMs)
{
    const QString day = QDateTime::fromMSecsSinceEpoch(wallMs).toString(QStringLiteral("yyyy-MM-dd"));
    if (m_fd >= 0 && day == m_day)
        return true;
    if (day != m_day)
        m_part = 0;
    closeFile();
    if (m_folder.isEmpty()) {
        fail(QCoreApplication::translate("RobotSessionLog", "The session log has no folder to go to."));
        return false;
    }
    const QByteArray folder = QFile::encodeName(m_folder);
    if (!QDir().mkpath(m_folder) || ::chmod(folder.constData(), 0700) != 0) {
        fail(QCoreApplication::translate("RobotSessionLog", "The session log's folder %1 could not be made: %2.")
                 .arg(m_folder, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    const QString base = m_folder + QLatin1Char('/') + fileStem(m_robot) + QLatin1Char('-') + day;
    const auto partPath = [&] { return m_part == 0 ? base + QStringLiteral(".log") : QStringLiteral("%1.%2.log").arg(base).arg(m_part); };
    // A missing file has size 0, so this stops at the first part that is new or has room. With a
    // 16 MiB quarter and 17 MiB in the first file, part 1 is next.
    while (QFileInfo(partPath()).size() > m_limit / 4)
        ++m_part;
    const QString path = partPath();
    // Appending lets a restart go on with the day's file. O_NOFOLLOW makes the open fail if the
    // file's own name is a symbolic link, and 0600 counts only when the file is created.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        fail(QCoreApplication::translate("RobotSessionLog", "The session log %1 could not be opened: %2.")
                 .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    m_fd = fd;
    m_path = path;
    m_day = day;
    if (!m_problem.isEmpty()) {
        m_problem.clear();
        emit problemChanged(m_problem);
    }
    keepWithinLimit();
    return true;
}

void RobotSessionLog::closeFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
    m_day.clear();
}

void RobotSessionLog::fail(const QString &words)
{
    if (words == m_problem)
        return;
    m_problem = words;
    emit problemChanged(words);
}

void RobotSessionLog::keepWithinLimit()
{
    QDir dir(m_folder);
    // Time order is newest first, hence Reversed. The list takes in every robot's logs in the
    // folder, so one robot's writing can remove another's older files.
    QFileInfoList files = dir.entryInfoList({QStringLiteral("*.log")}, QDir::Files | QDir::NoSymLinks, QDir::Time | QDir::Reversed);
    qint64 total = 0;
    for (const QFileInfo &f : std::as_const(files))
        total += f.size();
    // Oldest first; the file being written is the last to go.
    for (const QFileInfo &f : std::as_const(files)) {
        if (total <= m_limit)
            break;
        if (f.absoluteFilePath() == QFileInfo(m_path).absoluteFilePath())
            continue;
        if (QFile::remove(f.absoluteFilePath()))
            total -= f.size();
    }
}
