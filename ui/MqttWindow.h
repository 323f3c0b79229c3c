#pragma once

#include <QPointer>
#include <QWidget>

class MqttRoom;
class QCheckBox;
class QLabel;
class QLineEdit;

// The broker's own window, not modal: its address, user and password, CA file,
// topic prefix, the room-wide stop topic, whether the broker may drive the robots,
// and how the connection stands. Saving writes the MQTT file beside the settings
// file (the password in its own, never shown) and applies it at once.
class MqttWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MqttWindow(MqttRoom &room, QWidget *parent = nullptr);

    // Connects Tools › MQTT… of `window`'s menu bar to this window, made on first use.
    // owner keeps the broker window (the first robot's), when window is a further robot's.
    static void offer(MqttRoom &room, QWidget *window, QWidget *owner = nullptr);

    QCheckBox *MqttOnCB() const { return m_on; }
    QLineEdit *MqttAddressEF() const { return m_address; }
    QLineEdit *MqttUserEF() const { return m_user; }
    QLineEdit *MqttPasswordEF() const { return m_password; }
    QLineEdit *MqttCaFileEF() const { return m_caFile; }
    QLineEdit *MqttPrefixEF() const { return m_prefix; }
    QLineEdit *MqttStopTopicEF() const { return m_stopTopic; }
    QCheckBox *MqttDriveCB() const { return m_drive; }
    QLabel *MqttStateLabel() const { return m_state; }

    // Saves and applies what the fields say; false, with why shown, when it cannot be.
    bool save();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void load();
    void showState();

    MqttRoom &m_room;
    QCheckBox *m_on;
    QLineEdit *m_address;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QLineEdit *m_caFile;
    QLineEdit *m_prefix;
    QLineEdit *m_stopTopic;
    QCheckBox *m_drive;
    QCheckBox *m_traffic;
    QLabel *m_state;
    QLabel *m_problem;
};
