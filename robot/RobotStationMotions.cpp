#include "robot/RobotStation.h"

#include "motion/MotionLibrary.h"
#include "motion/MotionRecorder.h"

#include <QDateTime>
#include <QFileInfo>

#include <utility>

MotionLibrary *RobotStation::motions()
{
    if (!m_motions)
        m_motions = new MotionLibrary(this);
    return m_motions;
}

QString RobotStation::playMotion(const QString &name, MotionPlayer::Options options)
{
    if (m_hold->isStopped())
        return m_hold->stopWords();
    // The file as it is now, not as the list last saw it.
    const MotionFile::Parsed parsed = motions()->load(name);
    if (!parsed.ok())
        return parsed.error;
    return m_player->play(name, parsed.motion, m_model, options);
}

QString RobotStation::startRecording(const QString &name)
{
    if (m_recorder->isRecording())
        return QStringLiteral("already recording");
    if (!name.isEmpty()) {
        if (const QString why = MotionLibrary::nameError(name); !why.isEmpty())
            return why;
        if (QFileInfo::exists(motions()->pathOf(name)))
            return QStringLiteral("a motion named \"%1\" is already there").arg(name);
    }
    m_recordingName = name;
    m_recorder->start();
    return {};
}

namespace {

// The recording kept in the library: its name, or empty with why in *error.
QString keep(MotionLibrary &library, const Motion &motion, const QString &asked, QString *error)
{
    if (motion.events.empty()) {
        *error = QStringLiteral("Nothing reached the robot while recording.");
        return {};
    }
    const QString dated = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    // A name taken meanwhile gets a number: the recording is never lost.
    const QString name = library.freeName(asked.isEmpty() ? dated : asked);
    *error = library.save(name, motion);
    if (error->isEmpty() || asked.isEmpty())
        return error->isEmpty() ? name : QString();
    // The asked name could not be written after all (with its number it may be too
    // long, or the disk refused it): the recording is kept under its date instead.
    const QString kept = library.freeName(dated);
    if (const QString failed = library.save(kept, motion); !failed.isEmpty()) {
        *error = QStringLiteral("\"%1\" could not be written: %2; nor \"%3\": %4").arg(name, *error, kept, failed);
        return {};
    }
    *error = QStringLiteral("\"%1\" could not be written: %2; the recording is kept as \"%3\"").arg(name, *error, kept);
    return kept;
}

} // namespace

QString RobotStation::finishRecording(QString *error)
{
    const Motion motion = m_recorder->stop();
    const QString name = keep(*motions(), motion, std::exchange(m_recordingName, QString()), error);
    emit recordingFinished(name, *error);
    return name;
}
