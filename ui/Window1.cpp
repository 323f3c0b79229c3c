/*
 * Builds the window around one robot, ties its lifetime to the fleet and finds its controls. The
 * constructor settles the fleet and the robot first, then makes the controls, connects them and
 * shows the window; the destructor undoes this in an order that keeps robots alive while windows
 * still use them. Losing activation, hiding and closing each end what the window was holding or
 * running. The accessors at the end keep no pointers: they search the window's children or its
 * menu bar by name on every call.
 */
#include "ui/Window1.h"

#include "control/ControlCore.h"
#include "control/ControlDispatcher.h"
#include "motion/MotionRecorder.h"
#include "pad/PadHold.h"
#include "remote/RemoteHost.h"
#include "robot/ReconnectPolicy.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "robot/UserNotices.h"
#include "serial/SerialLink.h"
#include "ui/AfterFirstPaint.h"
#include "ui/AltTapWatch.h"
#include "ui/ExternalDestroyFilter.h"
#include "ui/InputGrabWatch.h"
#include "ui/KeyboardInput.h"
#include "ui/MenuBar1.h"
#include "ui/Notices.h"
#include "ui/PadCanvas.h"
#include "ui/PictureCanvas.h"
#include "ui/RobotChoiceButton.h"
#include "ui/RobotsWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>

// Nothing is cached, so the answer cannot lag behind the robot.
RobotConnected::operator bool() const
{
    return m_window.Station()->isConnected();
}

// Searches the open windows instead of keeping a pointer, so a closed window cannot be handed out.
// A new one shows itself and is deleted on close; the caller does not own it.
Window1 *Window1::Instance()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<Window1 *>(w); window && window->IsFirstRobotWindow())
            return window;
    }
    return new Window1;
}

Window1 *Window1::ForRobot(const RobotStation *robot)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<Window1 *>(w); window && window->Station() == robot)
            return window;
    }
    return nullptr;
}

Window1::Window1()
    : Window1(nullptr, nullptr)
{
}

Window1::Window1(RobotFleet &fleet, RobotStation &robot)
    : Window1(&fleet, &robot)
{
}

// Order matters here. mRobot comes before Layout(), which asks IsFirstRobotWindow() to choose the
// menu bar, and the controls come before the connect steps, which find them by name.
Window1::Window1(RobotFleet *fleet, RobotStation *robot)
    : mFleet(fleet ? fleet : RobotFleet::app())
{
    // mOwnFleet stays null when a fleet was passed in or the app has one. The destructor goes by
    // it to decide whether the fleet ends with this window.
    if (!mFleet)
        mFleet = mOwnFleet = new RobotFleet(RobotFleet::Private, this);
    // Clients and the phone remote reach the robots this window shows.
    RemoteHost::of(*ControlCore::of(*mFleet));
    mRobot = robot ? robot : mFleet->robot();
    // Closing ends the window's life: the Robots window opens a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
    connectRobot();
    mKeyboard = new KeyboardInput(*this, *mRobot);
    connectMotions();
    connectFleet();
    connect(new InputGrabWatch(this), &InputGrabWatch::grabbed, this, &Window1::endLocalHolds);
    // Alt alone opens the menus as F10 does: a menu open, the keys are the menu's.
    connect(new AltTapWatch(this), &AltTapWatch::tapped, this, [this] {
        if (auto *bar = qobject_cast<MenuBar1 *>(menuWidget()))
            bar->openFromKeyboard();
    });
    // The buttons are looked up by name, so this can only follow CreateControls().
    for (int i = 0; i < 2; ++i)
        connect(RoboSelectRB(i), &QRadioButton::toggled, this, &Window1::robotChoiceChanged);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        mDestroyFilter = std::make_unique<ExternalDestroyFilter>(this);
        qApp->installNativeEventFilter(mDestroyFilter.get());
    }
    // Null when the window's menu bar has no such item.
    if (QAction *remote = ToolsRemote())
        connect(remote, &QAction::triggered, this, &Window1::ToolsRemote_Action);
    OpenControls();
    show();
    // Comes after show(), so that notices already waiting have a window on screen to appear over.
    if (IsFirstRobotWindow())
        showUserNotices();
    // Device events are not needed for the first picture.
    AfterFirstPaint(windowHandle(), [fleet = QPointer<RobotFleet>(mFleet)] {
        if (fleet)
            fleet->watchDevices();
    });
    // One pad source a process: the first window's serves every robot.
    if (IsFirstRobotWindow())
        connectGamepad();
}

// Shows the notices that were posted before there was a window to show them, and each later one as
// it comes.
void Window1::showUserNotices()
{
    UserNotices &notices = UserNotices::instance();
    // The choice is made anew for each notice, so opening or closing the Robots window redirects
    // the next one.
    const auto show = [this](UserNotices::Concern concern, const QString &text) {
        // The robots' and pads' problems go to the Robots window when it is open.
        RobotsWindow *robots = concern == UserNotices::Robots ? RobotsWindow::of(*mFleet) : nullptr;
        Notices::showNotice(robots && robots->isVisible() ? static_cast<QWidget *>(robots) : this, text);
    };
    connect(&notices, &UserNotices::posted, this, show);
    for (const auto &[concern, text] : notices.takeWaiting())
        show(concern, text);
}

// First means first in the window's own fleet. A window that brought its own fleet is therefore a
// first window too, though not the app's.
bool Window1::IsFirstRobotWindow() const
{
    return mRobot == mFleet->robot();
}

// The robot is cut off first, while it certainly exists. The other windows of an own fleet follow,
// then the fleet; from there on mRobot must not be used.
Window1::~Window1()
{
    if (mDeskDispatcher)
        mDeskDispatcher->clientGone(mDeskClient);
    // The robot says nothing more to a window on its way out.
    mRobot->disconnect(this);
    mRobot->link()->disconnect(this);
    // Collected first and deleted afterwards, so the list of top-level widgets is not walked while
    // it changes. The guarded pointers turn null if deleting one window takes another with it.
    if (mOwnFleet) {
        // The windows of the fleet's other robots go before their robots do.
        QList<QPointer<Window1>> others;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *other = qobject_cast<Window1 *>(w); other && other != this && other->Fleet() == mOwnFleet)
                others << other;
        }
        qDeleteAll(others);
    }
    // The fleet is a child of this window, but waiting for QObject to delete it would be too late:
    // its robots would then end after the Window1 part is gone. Deleting null does nothing.
    delete mOwnFleet;
    if (mDestroyFilter)
        qApp->removeNativeEventFilter(mDestroyFilter.get());
    // The menu bar belongs to the whole run, not to this window.
    if (auto *bar = qobject_cast<MenuBar1 *>(menuWidget()))
        bar->detachFrom(this);
}

// The first window takes the shared menu bar, a further robot's window gets one of its own.
void Window1::Layout()
{
    setMenuBar(IsFirstRobotWindow() ? MenuBar1::Instance() : MenuBar1::makeForWindow(this));
    showRobotName();
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    content->setFixedSize(500, 480);
    setCentralWidget(content);
    // The window takes exactly the menu bar and the content: no resizing.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void Window1::OpenControls()
{
    BaudPM_Open();
    BitsPM_Open();
    ParityPM_Open();
    StopPM_Open();
    PortPM_Open();
    ResEF_Open();
    Event_Open();
}

// The stored settings are not read here: the timer brings them in once the window is up.
void Window1::Event_Open()
{
    InitTimer()->start();
}

// Saves the recording before the robot stands down. An empty name from finishRecording() means
// that nothing was kept.
void Window1::Event_Close()
{
    // A recording is kept, whatever ends the window.
    if (Recorder()->isRecording()) {
        QString error;
        // No window is left to say it in.
        if (finishRecording(&error).isEmpty())
            std::fprintf(stderr, "quorvel: the recording was not kept: %s\n", qPrintable(error));
    }
    // A closed window reconnects nothing behind the user's back.
    mRobot->standDown();
}

// An ignored event leaves the window open and the robot untouched, so the question has to come
// before Event_Close(), which cannot be taken back. A window marked with GoneProperty is not asked
// about either.
void Window1::closeEvent(QCloseEvent *event)
{
    // The user's own close of a further robot's window asks first; Quit does not.
    if (!IsFirstRobotWindow() && !MenuBar1::isQuitting() && !property(ExternalDestroyFilter::GoneProperty).toBool()
        && !confirmEndRobot()) {
        event->ignore();
        return;
    }
    Event_Close();
    QMainWindow::closeEvent(event);
    // The first robot's window is the app's: closing it quits, whatever else is open.
    if (IsFirstRobotWindow() && mFleet == RobotFleet::app())
        QTimer::singleShot(0, qApp, &MenuBar1::Quit);
}

// The event comes on gaining activation as well as on losing it, hence the second test.
void Window1::changeEvent(QEvent *event)
{
    // A window that loses activation mid-hold may never see the mouse-up or key-up.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        endLocalHolds();
    QMainWindow::changeEvent(event);
}

// The keyboard's own record of pressed keys is cleared together with the hold; otherwise it would
// still count a key as down whose release went elsewhere.
void Window1::endLocalHolds()
{
    // A gamepad's or a client's hold goes on: they still report their releases.
    mKeyboard->forgetKeys();
    Hold()->endSources({{PadSource::Mouse}, {PadSource::Keyboard}});
}

// Stronger than endLocalHolds(): a hidden window ends the hold whatever its source, gamepads and
// clients included.
void Window1::hideEvent(QHideEvent *event)
{
    Hold()->end();
    QMainWindow::hideEvent(event);
}

// Searches the whole tree below the window, not just direct children. The result is null when no
// child has the name, or when the one that has it is not a T.
template<class T> T *Window1::control(const char *name) const
{
    return findChild<T *>(QLatin1String(name));
}

// The members of an array share one object name and differ by Index(): CtrCV(5) goes through the
// children named "CtrCV" until one answers 5. An index that none has, such as 14, gives null.
template<class T> T *Window1::element(const char *name, int index) const
{
    for (T *candidate : findChildren<T *>(QLatin1String(name))) {
        if (candidate->Index() == index)
            return candidate;
    }
    return nullptr;
}

// Searched as RobotChoiceButton, since element() needs Index() and a plain QRadioButton has none.
QRadioButton *Window1::RoboSelectRB(int index) const
{
    return element<RobotChoiceButton>("RoboSelectRB", index);
}
QPushButton *Window1::SaveSettingPB() const
{
    return control<QPushButton>("SaveSettingPB");
}
PictureCanvas *Window1::cvs() const
{
    return control<PictureCanvas>("cvs");
}
QWidget *Window1::Canvas2() const
{
    return control<QWidget>("Canvas2");
}
QWidget *Window1::Canvas3() const
{
    return control<QWidget>("Canvas3");
}
QLabel *Window1::StaticText1() const
{
    return control<QLabel>("StaticText1");
}
QLabel *Window1::StaticText2() const
{
    return control<QLabel>("StaticText2");
}
QComboBox *Window1::BaudPM() const
{
    return control<QComboBox>("BaudPM");
}
QLabel *Window1::StaticText3() const
{
    return control<QLabel>("StaticText3");
}
QComboBox *Window1::BitsPM() const
{
    return control<QComboBox>("BitsPM");
}
QLabel *Window1::StaticText4() const
{
    return control<QLabel>("StaticText4");
}
QComboBox *Window1::ParityPM() const
{
    return control<QComboBox>("ParityPM");
}
QLabel *Window1::StaticText5() const
{
    return control<QLabel>("StaticText5");
}
QComboBox *Window1::StopPM() const
{
    return control<QComboBox>("StopPM");
}
QCheckBox *Window1::CtsCB() const
{
    return control<QCheckBox>("CtsCB");
}
QCheckBox *Window1::DtrCB() const
{
    return control<QCheckBox>("DtrCB");
}
QCheckBox *Window1::XonCB() const
{
    return control<QCheckBox>("XonCB");
}
QComboBox *Window1::PortPM() const
{
    return control<QComboBox>("PortPM");
}
QPushButton *Window1::PushButton1() const
{
    return control<QPushButton>("PushButton1");
}
QPushButton *Window1::ConnectPB() const
{
    return control<QPushButton>("ConnectPB");
}
QPushButton *Window1::PushButton2() const
{
    return control<QPushButton>("PushButton2");
}
PadCanvas *Window1::CtrCV(int index) const
{
    return element<PadCanvas>("CtrCV", index);
}
// The link belongs to the robot, not to the window, so it is not searched for by name and can
// outlive the window.
SerialLink *Window1::MySerial() const
{
    return mRobot->link();
}
QTimer *Window1::HexTimer() const
{
    return control<QTimer>("HexTimer");
}
QTimer *Window1::RecieveTimer() const
{
    return control<QTimer>("RecieveTimer");
}
QPlainTextEdit *Window1::HexEF() const
{
    return control<QPlainTextEdit>("HexEF");
}
QPlainTextEdit *Window1::ResEF() const
{
    return control<QPlainTextEdit>("ResEF");
}
// Also the robot's own: its retries do not depend on a control of this window.
QTimer *Window1::ReconnectTimer() const
{
    return mRobot->reconnect()->timer();
}

QTimer *Window1::InitTimer() const
{
    return control<QTimer>("InitTimer");
}

// Searches the menu bar this window has now, so the same name gives a different action in each
// robot's window. Callers must expect null, as there may be no bar or no such item.
QAction *Window1::menuItem(const char *name) const
{
    QMenuBar *bar = qobject_cast<QMenuBar *>(menuWidget());
    return bar ? bar->findChild<QAction *>(QLatin1String(name)) : nullptr;
}

QAction *Window1::EditMenu() const
{
    return menuItem("EditMenu");
}
QAction *Window1::EditSelectAll() const
{
    return menuItem("EditSelectAll");
}
QAction *Window1::UntitledMenu0() const
{
    return menuItem("UntitledMenu0");
}
QAction *Window1::EditClear() const
{
    return menuItem("EditClear");
}
QAction *Window1::EditPaste() const
{
    return menuItem("EditPaste");
}
QAction *Window1::EditCopy() const
{
    return menuItem("EditCopy");
}
QAction *Window1::EditCut() const
{
    return menuItem("EditCut");
}
QAction *Window1::UntitledMenu1() const
{
    return menuItem("UntitledMenu1");
}
QAction *Window1::EditUndo() const
{
    return menuItem("EditUndo");
}
QAction *Window1::FileMenu() const
{
    return menuItem("FileMenu");
}
QAction *Window1::FileQuit() const
{
    return menuItem("FileQuit");
}
QAction *Window1::ToolsMenu() const
{
    return menuItem("ToolsMenu");
}
QAction *Window1::ToolsMotions() const
{
    return menuItem("ToolsMotions");
}
QAction *Window1::ToolsRecord() const
{
    return menuItem("ToolsRecord");
}
QAction *Window1::ToolsStop() const
{
    return menuItem("ToolsStop");
}
QAction *Window1::ToolsRemote() const
{
    return menuItem("ToolsRemote");
}
QAction *Window1::ToolsRobots() const
{
    return menuItem("ToolsRobots");
}
QAction *Window1::ToolsMonitor() const
{
    return menuItem("ToolsMonitor");
}
QAction *Window1::ToolsMatch() const
{
    return menuItem("ToolsMatch");
}
QAction *Window1::ToolsStopAll() const
{
    return menuItem("ToolsStopAll");
}
// A child of the window, unlike the menu items above, so it is found even when there is no menu
// bar.
QLabel *Window1::StoppedLabel() const
{
    return control<QLabel>("StoppedLabel");
}
