/*
 * Connects the window to its robot's motions: the menu items for the motions window, recording and
 * stopping, and the function keys that play a motion. Recording goes straight to the robot, while
 * playing and stopping are sent as JSON requests through runAtDesk. Both ways to play, by key or
 * by a caller of playMotion, end in the same request.
 */
#include "ui/Window1.h"

#include "motion/MotionLibrary.h"
#include "motion/MotionRecorder.h"
#include "robot/RobotStation.h"
#include "ui/MenuBar1.h"
#include "ui/MotionsWindow.h"
#include "ui/Notices.h"

#include <QAction>
#include <QKeyEvent>

void Window1::connectMotions()
{
    // The menu bar outlives this window: `this` as context ends the connections with it.
    connect(ToolsMotions(), &QAction::triggered, this, &Window1::ToolsMotions_Action);
    connect(ToolsRecord(), &QAction::triggered, this, &Window1::ToolsRecord_Action);
    connect(ToolsStop(), &QAction::triggered, this, &Window1::ToolsStop_Action);
    // setChecked emits toggled but not triggered, so following the recorder does not start or
    // finish a recording again. The QPointer covers an action destroyed before the window.
    connect(Recorder(), &MotionRecorder::recordingChanged, this, [record = QPointer<QAction>(ToolsRecord())](bool on) {
        if (record)
            record->setChecked(on);
    });
    ToolsRecord()->setChecked(false);
}

void Window1::keyPressEvent(QKeyEvent *event)
{
    // F10 opens the menus, as on every desktop; a motion cannot have it.
    // Not shortcuts: a focused control that has a use for the key (F4 opens a popup
    // list) keeps it, so a key never does two things.
    const int key = event->key();
    // A held F10 opens the menus once; its repeats are swallowed here and do not reach the motion
    // keys below.
    if (key == Qt::Key_F10 && event->modifiers() == Qt::NoModifier) {
        if (auto *bar = qobject_cast<MenuBar1 *>(menuWidget()); bar && !event->isAutoRepeat())
            bar->openFromKeyboard();
        event->accept();
        return;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12 && event->modifiers() == Qt::NoModifier) {
        // F1 gives 1 and F5 gives 5. The key counts as handled even when no motion has it.
        if (!event->isAutoRepeat() && isActiveWindow())
            Hotkey_Action(key - Qt::Key_F1 + 1);
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

MotionLibrary *Window1::Motions()
{
    return mRobot->motions();
}

MotionPlayer *Window1::Player() const
{
    return mRobot->player();
}

MotionRecorder *Window1::Recorder() const
{
    return mRobot->recorder();
}

// Null as long as no motions window has been opened.
MotionsWindow *Window1::motionsWindow() const
{
    return mMotionsWindow.data();
}

void Window1::ToolsMotions_Action()
{
    if (!mMotionsWindow)
        mMotionsWindow = new MotionsWindow(*this);
    // An existing window is reused; raising and activating bring it forward if it lies behind
    // others.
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
    // Name and error can both be set: the recording was then kept, but with a problem to report.
    // An open motions window suppresses the notice.
    QString error;
    const QString name = finishRecording(&error);
    if (!error.isEmpty() && !mMotionsWindow)
        Notices::showMotionProblem(this,
                                   name.isEmpty() ? QStringLiteral("Recording not kept")
                                                  : QStringLiteral("Recording kept as %1").arg(name),
                                   error);
}

QString Window1::startRecording(const QString &name)
{
    return mRobot->startRecording(name);
}

QString Window1::finishRecording(QString *error)
{
    return mRobot->finishRecording(error);
}

void Window1::ToolsStop_Action()
{
    runAtDesk({{QLatin1String("cmd"), QLatin1String("stop")}});
}

void Window1::Hotkey_Action(int number)
{
    const QString key = QStringLiteral("F%1").arg(number);
    MotionLibrary *library = Motions();
    const MotionLibrary::Entry *entry = library->withHotkey(key);
    if (!entry)
        return;
    // Copied, so the name does not depend on the library's entry while the motion is started.
    const QString name = entry->name;
    MotionPlayer::Options options;
    // Without a motions window the default speed and loops apply.
    if (mMotionsWindow)
        options = mMotionsWindow->options();
    if (const QString error = playMotion(name, options); !error.isEmpty())
        Notices::showMotionProblem(this, QStringLiteral("Cannot play %1").arg(name), error);
}

QString Window1::playMotion(const QString &name, MotionPlayer::Options options)
{
    QJsonObject request{{QLatin1String("cmd"), QLatin1String("play")},
                        {QLatin1String("name"), name},
                        {QLatin1String("speed"), options.speed}};
    // Forever is a marker, not a count, so it is sent as a word; any other value goes as a number.
    // The returned text is empty unless the request was refused.
    if (options.loops == MotionPlayer::Forever)
        request.insert(QLatin1String("loop"), QLatin1String("forever"));
    else
        request.insert(QLatin1String("loop"), options.loops);
    return runAtDesk(request);
}
