#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

class PadHold;
class QTimer;

// The control clients' presses, one a client on each robot: an open hold, which
// lives while its lease is renewed, or a timed press, which ends on time. Times are
// read from a clock (a monotonic one unless a test drives its own); the timer only
// says when to look at it.
class PressLeases : public QObject
{
    Q_OBJECT
public:
    // An open hold lives this long after its last renewal.
    static constexpr int LeaseMs = 500;

    struct Press
    {
        int button;
        qint64 due; // by the clock
        bool timed;
        QPointer<PadHold> hold;
    };

    explicit PressLeases(QObject *parent = nullptr);
    // A press still running ends with its release: nothing would end it later.
    ~PressLeases() override;

    // Milliseconds of a clock that never goes back; a test's lets it drive time.
    void setClock(std::function<qint64()> now);
    qint64 now() const;

    // The client's press of `button` on the robot whose key is `robot`, for `ms`
    // (0: an open hold, for a lease). The hold has taken it already.
    void start(int client, int robot, int button, PadHold &hold, int ms);
    const Press *find(int client, int robot) const;
    // The open hold's lease starts again; a timed press keeps its end.
    void renew(int client, int robot);
    // Forgets the press, which the hold is done with, without ending it.
    void forget(int client, int robot);
    void forgetWhere(const std::function<bool(int client, const Press &)> &which);
    // Ends each press it picks with its release (whatever the hold still holds for that client).
    void endWhere(const std::function<bool(int client, const Press &)> &which);
    // Ends what is due by now: a timed press with its button going up, an open hold
    // whose lease lapsed with its release.
    void look();

private:
    static quint64 keyOf(int client, int robot) { return (quint64(unsigned(client)) << 32) | unsigned(robot); }
    static int clientOf(quint64 key) { return int(key >> 32); }
    void schedule();

    QHash<quint64, Press> m_presses;
    QTimer *m_timer;
    std::function<qint64()> m_now;
};
