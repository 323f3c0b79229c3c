#include "ui/Window1.h"

#include "motion/MotionLibrary.h"
#include "motion/MotionRecorder.h"
#include "pad/PadHold.h"
#include "ui/MotionsWindow.h"
#include "ui/Notices.h"

#include <QAction>
#include <QDateTime>
#include <QFileInfo>
#include <QKeyEvent>

#include <utility>

void Window1::connectMotions()
{
    mPlayer = new MotionPlayer(*mHold, this);
    mRecorder = new MotionRecorder(*mHold, this);
    // The menu bar outlives this window: `this` as context ends the connections with it.
    connect(ToolsMotions(), &QAction::triggered, this, &Window1::ToolsMotions_Action);
    connect(ToolsRecord(), &QAction::triggered, this, &Window1::ToolsRecord_Action);
    connect(ToolsStop(), &QAction::triggered, this, &Window1::ToolsStop_Action);
    connect(mRecorder, &MotionRecorder::recordingChanged, ToolsRecord(), &QAction::setChecked);
    ToolsRecord()->setChecked(false);
}

void Window1::keyPressEvent(QKeyEvent *event)
{
    // Not shortcuts: a focused control that has a use for the key (F4 opens a popup
    // list) keeps it, so a key never does two things.
    const int key = event->key();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12 && event->modifiers() == Qt::NoModifier) {
        if (!event->isAutoRepeat() && isActiveWindow())
            Hotkey_Action(key - Qt::Key_F1 + 1);
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

MotionLibrary *Window1::Motions()
{
    if (!mMotions)
        mMotions = new MotionLibrary(this);
    return mMotions;
}

MotionsWindow *Window1::motionsWindow() const
{
    return mMotionsWindow.data();
}

void Window1::ToolsMotions_Action()
{
    if (!mMotionsWindow)
        mMotionsWindow = new MotionsWindow(*this);
    mMotionsWindow->show();
    mMotionsWindow->raise();
    mMotionsWindow->activateWindow();
}

void Window1::ToolsRecord_Action(bool checked)
{
    if (checked) {
        startRecording(QString());
        return;
    }
    QString error;
    const QString name = finishRecording(&error);
    if (!error.isEmpty() && !mMotionsWindow)
        Notices::showMotionProblem(this,
                                   name.isEmpty() ? QStringLiteral("Recording not kept")
                                                  : QStringLiteral("Recording kept as %1").arg(name),
                                   error);
    if (mMotionsWindow)
        mMotionsWindow->recordingFinished(name, error);
}

QString Window1::startRecording(const QString &name)
{
    if (mRecorder->isRecording())
        return QStringLiteral("already recording");
    if (!name.isEmpty()) {
        if (const QString why = MotionLibrary::nameError(name); !why.isEmpty())
            return why;
        if (QFileInfo::exists(Motions()->pathOf(name)))
            return QStringLiteral("a motion named \"%1\" is already there").arg(name);
    }
    mRecordingName = name;
    mRecorder->start();
    return {};
}

QString Window1::finishRecording(QString *error)
{
    const Motion motion = mRecorder->stop();
    const QString asked = std::exchange(mRecordingName, QString());
    if (motion.events.empty()) {
        *error = QStringLiteral("Nothing reached the robot while recording.");
        return {};
    }
    MotionLibrary *library = Motions();
    const QString dated = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    // A name taken meanwhile gets a number: the recording is never lost.
    const QString name = library->freeName(asked.isEmpty() ? dated : asked);
    *error = library->save(name, motion);
    if (error->isEmpty() || asked.isEmpty())
        return error->isEmpty() ? name : QString();
    // The asked name could not be written after all (with its number it may be too
    // long, or the disk refused it): the recording is kept under its date instead.
    const QString kept = library->freeName(dated);
    if (const QString failed = library->save(kept, motion); !failed.isEmpty()) {
        *error = QStringLiteral("\"%1\" could not be written: %2; nor \"%3\": %4").arg(name, *error, kept, failed);
        return {};
    }
    *error = QStringLiteral("\"%1\" could not be written: %2; the recording is kept as \"%3\"").arg(name, *error, kept);
    return kept;
}

void Window1::ToolsStop_Action()
{
    mPlayer->stop();
}

void Window1::Hotkey_Action(int number)
{
    const QString key = QStringLiteral("F%1").arg(number);
    MotionLibrary *library = Motions();
    const MotionLibrary::Entry *entry = library->withHotkey(key);
    if (!entry)
        return;
    const QString name = entry->name;
    MotionPlayer::Options options;
    if (mMotionsWindow)
        options = mMotionsWindow->options();
    if (const QString error = playMotion(name, options); !error.isEmpty())
        Notices::showMotionProblem(this, QStringLiteral("Cannot play %1").arg(name), error);
}

QString Window1::playMotion(const QString &name, MotionPlayer::Options options)
{
    // The file as it is now, not as the list last saw it.
    const MotionFile::Parsed parsed = Motions()->load(name);
    if (!parsed.ok())
        return parsed.error;
    return mPlayer->play(name, parsed.motion, chosenRobot(), options);
}
