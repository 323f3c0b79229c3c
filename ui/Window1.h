#pragma once

#include "motion/MotionPlayer.h"
#include "pad/FrameEncoder.h"
#include "serial/LineSettings.h"
#include "serial/OpenFailure.h"

#include <QImage>
#include <QJsonObject>
#include <QMainWindow>
#include <QPointer>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPainter;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class PadCanvas;
class ControlDispatcher;
class ExternalDestroyFilter;
class KeyboardInput;
class MotionLibrary;
class MotionRecorder;
class MotionsWindow;
class PadHold;
class RemoteHost;
class RemoteWindow;
class PictureCanvas;
class RobotFleet;
class RobotStation;
class SerialLink;
class Window1;

// The window's "connected": its robot's own answer, asked afresh each time it is read.
class RobotConnected
{
public:
    explicit RobotConnected(const Window1 &window)
        : m_window(window)
    {
    }
    operator bool() const;

private:
    const Window1 &m_window;
};

// The app's one window: a view of one robot (RobotStation). Every handler of the
// window is a method here and stays short: it reads its controls and calls the
// robot, which does the work and says by signals what changed. Controls are found
// by name (and index, for the two arrays) on every access.
//
//   RoboSelectRB(0..1)  the robot model: ROBOXERO, ROBOZAK-I
//   SaveSettingPB       Save Setting
//   cvs                 the picture canvas: the pad picture, parent of the pad's controls
//   Canvas2, Canvas3    plain areas over the picture's two sticks: pressing them does nothing
//   CtrCV(0..13)        the pad's buttons
//   StaticText1..5      labels: "bps", "Baud:", "Bits:", "Parity:", "Stop Bits:"
//   BaudPM, BitsPM, ParityPM, StopPM, CtsCB, DtrCB, XonCB   the line settings
//   PortPM              the port list, its last row "Network robot…"
//   PushButton1         Scan (lists the ports again)
//   ConnectPB           Connect / Connecting… / Disconnect
//   PushButton2         NEUTRAL
//   MySerial            the robot's link
//   HexEF, ResEF        monitors of what the robot sends back, hex (hidden) and text; out of
//                       sight above the content
//   HexTimer            refreshes HexEF after ResEF changed
//   RecieveTimer        collects what arrives before it reaches ResEF
//   InitTimer           puts the stored settings in the panel once the window is up
//   ReconnectTimer      the robot's retries of a lost network robot
class Window1 : public QMainWindow
{
    Q_OBJECT
public:
    // The open Window1, built and opened first when there is none.
    static Window1 *Instance();

    // A view of the app's robot (RobotFleet::app()); a window opened without one
    // brings a fleet of its own.
    Window1();
    // A view of a further robot of the fleet, with a menu bar of its own.
    Window1(RobotFleet &fleet, RobotStation &robot);
    ~Window1() override;

    RobotFleet *Fleet() const { return mFleet; }
    RobotStation *Station() const { return mRobot; }
    // The first robot's window: the settings file's, and closing it quits.
    bool IsFirstRobotWindow() const;
    // The open window of that robot, or null.
    static Window1 *ForRobot(const RobotStation *robot);

    const RobotConnected mConnected{*this};
    // The highlight of the pad button being held; null otherwise.
    QImage mBtnPic;

    // Control accessors.
    QRadioButton *RoboSelectRB(int index) const;
    QPushButton *SaveSettingPB() const;
    PictureCanvas *cvs() const;
    QWidget *Canvas2() const;
    QWidget *Canvas3() const;
    QLabel *StaticText1() const;
    QLabel *StaticText2() const;
    QComboBox *BaudPM() const;
    QLabel *StaticText3() const;
    QComboBox *BitsPM() const;
    QLabel *StaticText4() const;
    QComboBox *ParityPM() const;
    QLabel *StaticText5() const;
    QComboBox *StopPM() const;
    QCheckBox *CtsCB() const;
    QCheckBox *DtrCB() const;
    QCheckBox *XonCB() const;
    QComboBox *PortPM() const;
    QPushButton *PushButton1() const;
    QPushButton *ConnectPB() const;
    QPushButton *PushButton2() const;
    PadCanvas *CtrCV(int index) const;
    SerialLink *MySerial() const;
    QTimer *HexTimer() const;
    QTimer *RecieveTimer() const;
    QPlainTextEdit *HexEF() const;
    QPlainTextEdit *ResEF() const;
    QTimer *InitTimer() const;
    // The robot's retries of a lost network robot, with growing pauses.
    QTimer *ReconnectTimer() const;

    // Menu item accessors; null when the window has no menu bar.
    QAction *EditMenu() const;
    QAction *EditSelectAll() const;
    QAction *UntitledMenu0() const;
    QAction *EditClear() const;
    QAction *EditPaste() const;
    QAction *EditCopy() const;
    QAction *EditCut() const;
    QAction *UntitledMenu1() const;
    QAction *EditUndo() const;
    QAction *FileMenu() const;
    QAction *FileQuit() const;
    QAction *ToolsMenu() const;
    QAction *ToolsMotions() const;
    QAction *ToolsRecord() const;
    QAction *ToolsStop() const;
    QAction *ToolsRemote() const;
    QAction *ToolsRobots() const;
    QAction *ToolsMonitor() const;
    QAction *ToolsMatch() const;
    QAction *ToolsStopAll() const;

    // The robots: their window, STOP ALL, and showing which window is whose.
    void ToolsRobots_Action();
    void ToolsMonitor_Action();
    void ToolsMatch_Action();
    void ToolsStopAll_Action();
    // "stopped: resume at the desk" over the pad while STOP ALL stands.
    QLabel *StoppedLabel() const;
    // The window flashes in its robot's colour for about a second.
    void Identify();
    // The title, with the robot's name after the first window's title on a further robot's.
    void showRobotName();

    // The phone remote: its window, and the fleet's host that keeps it for the control clients.
    void ToolsRemote_Action();
    RemoteHost *remoteHost() const;
    RemoteWindow *remoteWindow() const;

    // Settings panel.
    // The line settings as the panel shows them, and the panel showing a value.
    LineSettings readLinePanel() const;
    void showLinePanel(const LineSettings &line);
    void SaveSettingPB_Action();
    void BaudPM_Open();
    void BitsPM_Open();
    void ParityPM_Open();
    void StopPM_Open();
    void InitTimer_Action();

    // Port list and connection.
    void MakeSerialPortPopupMenu();
    void PortPM_Open();
    void PushButton1_Action();
    void PortPM_Change();
    void ConnectPB_Action();
    // Connects, or disconnects when connected or still connecting. A connect ends with
    // connectFinished(), at once for a serial device, later for a network robot.
    // A script's connect (byScript) has its failure in its reply: the window is not blocked.
    void DoConnect(const QString &portName, bool byScript = false);
    void RbPortClose();
    // "Connect", "Connecting…" or "Disconnect", from the robot; mConnected follows it.
    void showConnectionState();
    // The port popup's last row: asks for a network robot and adds it to the list.
    void addNetworkRobot();
    static QString networkRobotItemText() { return QStringLiteral("Network robot…"); }
    // A serial device appeared (the robot has already reopened it if it was the lost
    // one) or went: the list follows.
    void DeviceWatch_Added(const QString &device);
    void DeviceWatch_Removed(const QString &device);

    // Receive path and monitor views.
    void MySerial_DataAvailable();
    void RecieveTimer_Action();
    void SetReceiveData(const QString &data);
    void ResEF_Open();
    void ResEF_TextChange();
    void HexTimer_Action();

    // The pad.
    void CtrCV_MouseEnter(PadCanvas &canvas);
    void CtrCV_MouseExit(PadCanvas &canvas);
    bool CtrCV_MouseDown(PadCanvas &canvas, int x, int y);
    void CtrCV_MouseUp(PadCanvas &canvas, int x, int y);
    void CtrCV_Paint(PadCanvas &canvas, QPainter &g, const QRegion &areas);
    void PushButton2_Action();
    // The robot that the radio buttons choose now.
    RobotModel chosenRobot() const;
    // Which pad button the robot holds; every input source reports to it.
    PadHold *Hold() const;

    // Motions.
    void ToolsMotions_Action();
    void ToolsRecord_Action(bool checked);
    void ToolsStop_Action();
    // F1 to F12, while this window is active: the motion that has the key.
    void Hotkey_Action(int number);
    // Plays a motion of the folder in the chosen robot's form; empty when it plays, else why not.
    QString playMotion(const QString &name, MotionPlayer::Options options);
    // Starts recording into a motion of that name, or (empty) one named by its date
    // and time when it stops; why not, or empty.
    QString startRecording(const QString &name);
    // Stops the recording into its new motion: the motion's name, or empty with why
    // in *error; both when it was kept under its date for want of the asked name.
    QString finishRecording(QString *error);
    MotionPlayer *Player() const;
    MotionRecorder *Recorder() const;
    // The motions folder, listed and watched from its first use.
    MotionLibrary *Motions();
    // Null until opened.
    MotionsWindow *motionsWindow() const;

    // Window lifecycle.
    void Event_Open();
    void Event_Close();

signals:
    // showConnectionState() ran: the window shows the connection as it now is.
    void connectionStateShown();
    // A connect asked for through DoConnect has ended: the link is up, or it failed
    // (words says why, as the open-failure box does) or was given up.
    void connectFinished(bool ok, const QString &words);

protected:
    bool RbPortOpen(const QString &portName);

    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // F1 to F12 play the motions that have them.
    void keyPressEvent(QKeyEvent *event) override;

private:
    Window1(RobotFleet *fleet, RobotStation *robot);
    void Layout();
    void CreateControls();
    void OpenControls();

    template<class T> T *control(const char *name) const;
    template<class T> T *element(const char *name, int index) const;
    QAction *menuItem(const char *name) const;

    // The window shows what the robot says.
    void connectRobot();
    void showOpenFailure(const OpenFailure &failure, bool byScript);
    void showChosenPort(const QString &port);
    void showModel(RobotModel robot);
    // The panel and the radio buttons are the robot's line settings and model: the
    // user's changes go to the robot, and the robot's changes show.
    void pushLinePanel();
    void robotChoiceChanged();
    void showLine(const LineSettings &line);
    // The first window's panel shows design-time values until the start copy: what
    // reads the panel (Connect, Save Setting) has the start copy made first.
    void startCopyFirst();
    // Game controllers drive the pad too.
    void connectGamepad();
    // The hold's held button changed: move the highlight.
    void showHeld(int button);
    // The mouse and the keyboard can no longer report their releases to the window.
    void endLocalHolds();
    // The Tools menu and the hotkeys drive the player and the recorder.
    void connectMotions();
    // The robots window, STOP ALL, the stopped banner, the robot's name and colour.
    void connectFleet();
    void showStopped(bool stopped);
    // What the parts without a window have to tell the user, shown here or in the Robots window.
    void showUserNotices();
    // A further robot's window asks before it ends its robot; true to go on closing.
    bool confirmEndRobot();
    // Runs one of the window's actions through the command table every client uses,
    // as the desk's own client on this window's robot; why it was refused, or empty.
    QString runAtDesk(const QJsonObject &request);

    RobotFleet *mFleet = nullptr;
    // Set when the window made the fleet itself.
    RobotFleet *mOwnFleet = nullptr;
    RobotStation *mRobot = nullptr;
    QPointer<RemoteWindow> mRemoteWindow;
    KeyboardInput *mKeyboard = nullptr;
    QPointer<MotionsWindow> mMotionsWindow;
    std::unique_ptr<ExternalDestroyFilter> mDestroyFilter;
    // The canvas that shows the highlight, −1 when none.
    int mLitIndex = -1;
    // The panel is the robot's: from the start copy on in the first window, from the
    // start in a further robot's.
    bool mPanelShowsRobot = false;
    // The panel is being set from the robot: nothing goes back to it.
    bool mShowingRobot = false;
    // The row chosen before the "Network robot…" row was picked.
    int mPortRowBeforeNetwork = -1;
    QTimer *mFlash = nullptr;
    int mFlashesLeft = 0;
    // The desk's client for this window, made on the first action (0: none yet).
    QPointer<ControlDispatcher> mDeskDispatcher;
    int mDeskClient = 0;
};
