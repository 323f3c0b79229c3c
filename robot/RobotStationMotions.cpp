#include "robot/RobotStation.h"

#include "motion/MotionLibrary.h"
#include "motion/MotionRecorder.h"
#include "pad/PadHold.h"

#include <QDateTime>
#include <QFileInfo>

#include <utility>

MotionLibrary *RobotStation::motions()
{
    if (!m_motions)
        m_motions = new MotionLibrary(this);
    return m_motions;
}

UserText RobotStation::playMotion(const QString &name, MotionPlayer::Options options)
{
    if (m_hold->isStopped()) {
        const QString words = m_hold->stopWords();
        return words == QLatin1String(PadHold::StoppedWords) ? UserText::translate("PadHold", PadHold::StoppedWords)
                                                             : UserText(words);
    }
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
QString keep(MotionLibrary &library, const Motion &motion, const QString &asked, UserText *error)
{
    if (motion.events.empty()) {
        *error = UserText::translate("RobotStation", "Nothing reached the robot while recording.");
        return {};
    }
    const QString dated = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    // A name taken meanwhile gets a number: the recording is never lost.
    const QString name = library.freeName(asked.isEmpty() ? dated : asked);
    // The library's refusal is the system's own words.
    const QString refused = library.save(name, motion);
    *error = UserText(refused);
    if (refused.isEmpty() || asked.isEmpty())
        return refused.isEmpty() ? name : QString();
    // The asked name could not be written after all (with its number it may be too
    // long, or the disk refused it): the recording is kept under its date instead.
    const QString kept = library.freeName(dated);
    if (const QString failed = library.save(kept, motion); !failed.isEmpty()) {
        *error = UserText::translate("RobotStation", "\"%1\" could not be written: %2; nor \"%3\": %4")
                     .arg(name, refused, kept, failed);
        return {};
    }
    *error = UserText::translate("RobotStation", "\"%1\" could not be written: %2; the recording is kept as \"%3\"")
                 .arg(name, refused, kept);
    return kept;
}

} // namespace

QString RobotStation::finishRecording(QString *error)
{
    const Motion motion = m_recorder->stop();
    UserText why;
    const QString name = keep(*motions(), motion, std::exchange(m_recordingName, QString()), &why);
    *error = why.english();
    emit recordingFinished(name, why);
    return name;
}
