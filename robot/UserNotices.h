#pragma once

#include <QObject>
#include <QStringList>

// What the window-free parts have to tell the user, who may have started Quorvel
// from the desktop's menu and never sees standard error: each problem the user must
// act on, in words, with what to do. A window shows them (ui/Notices); each text is
// told once a run. A text posted before any window listens waits for the first.
class UserNotices : public QObject
{
    Q_OBJECT
public:
    // Which window a notice concerns: the robot's (the first robot's window) or the
    // robots' and pads' (the Robots window when it is open, else the first window).
    enum Concern { Desk, Robots };

    static UserNotices &instance();
    static void post(Concern concern, const QString &text);
    // The notices no window has shown yet; a window that starts listening takes them.
    QList<QPair<Concern, QString>> takeWaiting();
    // Forgets what was told, for tests that start afresh.
    void clearForTesting();

signals:
    void posted(UserNotices::Concern concern, const QString &text);

private:
    QStringList m_told;
    QList<QPair<Concern, QString>> m_waiting;
};
