#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;
class RemoteHost;
class RemoteService;

// The phone remote's own window, not modal: on or off, where it serves, the robot a
// phone is paired for (a chooser, with more than one robot), the pairing address as
// text and as a QR code (a fresh one each time it is shown or the robot changes; no
// code where only this machine is served, as no phone could open it), and
// the paired devices with their robots, each with Revoke. A referee code pairs a
// phone that drives no robot and runs the match clock.
class RemoteWindow : public QWidget
{
    Q_OBJECT
public:
    explicit RemoteWindow(RemoteHost &host, QWidget *parent = nullptr);

    QCheckBox *RemoteOnCB() const { return m_on; }
    QComboBox *RemoteAddressPM() const { return m_address; }
    QSpinBox *RemotePortEF() const { return m_port; }
    // The robot the next pairing is for; hidden while there is one robot.
    QComboBox *RemoteRobotPM() const { return m_robot; }
    QLabel *RemotePairingLabel() const { return m_pairing; }
    QLabel *RemoteCodeLabel() const { return m_code; }
    QLabel *RemoteStateLabel() const { return m_state; }
    QTableWidget *RemoteDevicesTable() const { return m_devices; }
    // A fresh code; greyed while the remote is off.
    QPushButton *RemoteNewCodePB() const { return m_fresh; }
    // A code for the referee's phone instead; greyed while the remote is off.
    QPushButton *RemoteRefereeCodePB() const { return m_refereeCode; }
    // What the code shown pairs for: empty for a robot's, else the referee's part.
    QLabel *RemoteCodeForLabel() const { return m_codeFor; }

    // Whether a phone on the network could open an address on host: not a loopback one.
    static bool phonesCanReach(const QString &host);

    // Shows a fresh pairing address and its code (or why there is none).
    void showNewPairing();
    // Shows a fresh referee pairing address and its code.
    void showRefereePairing();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void RemoteOnCB_Toggled(bool on);
    void showState();
    // The address and port served on, greyed, whatever the choice was.
    void showServed(const RemoteService &remote);
    void showDevices();
    // The fleet's robots in the chooser, the choice kept while its robot is there.
    void showRobots();
    QString chosenHost() const;
    void showAddress(const RemoteService &remote, const QString &address);

    RemoteHost &m_host;
    QCheckBox *m_on;
    QComboBox *m_address;
    QSpinBox *m_port;
    QWidget *m_robotRow;
    QComboBox *m_robot;
    QLabel *m_state;
    QLabel *m_pairing;
    QLabel *m_code;
    QPushButton *m_fresh;
    QPushButton *m_refereeCode;
    QLabel *m_codeFor;
    QTableWidget *m_devices;
    QTimer *m_refresh;
    bool m_showing = false; // the switch follows the remote, not the other way round
};
