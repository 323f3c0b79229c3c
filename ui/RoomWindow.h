#pragma once

#include <QWidget>

#include <functional>

class MqttRoom;
class RoomDashboard;
class QLabel;
class QPushButton;
class QTreeWidget;
class RoomWatch;

// The room on the broker, not modal: every desk this desk's user may read, each
// robot's state live, the desks gone offline, the room's match clock; and the room's
// stop, after which every desk that has not answered is listed in red.
class RoomWindow : public QWidget
{
    Q_OBJECT
public:
    explicit RoomWindow(MqttRoom &room, QWidget *parent = nullptr);
    // The room on a connection of its own (quorvel --room-dashboard): no desk's.
    explicit RoomWindow(RoomDashboard &dashboard, QWidget *parent = nullptr);

    // Connects Tools › ルーム… of `window`'s menu bar to this window, made on first use;
    // the item is there only while the desk is on a broker.
    static void offer(MqttRoom &room, QWidget *window, QWidget *owner = nullptr);

    RoomWatch &watch() { return *m_watch; }
    QTreeWidget *RoomDesksTree() const { return m_desks; }
    QPushButton *RoomStopPB() const { return m_stop; }
    QLabel *RoomUnconfirmedLabel() const { return m_unconfirmed; }

private:
    RoomWindow(RoomWatch *watch, std::function<QString()> trouble, QWidget *parent);
    void showRoom();

    RoomWatch *m_watch;
    // Empty while on the broker, else why not.
    std::function<QString()> m_trouble;
    QTreeWidget *m_desks;
    QPushButton *m_stop;
    QLabel *m_match;
    QLabel *m_state;
    QLabel *m_unconfirmed;
};
