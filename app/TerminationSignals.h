#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (shutdown, Ctrl+C, a closed terminal) end the app
// through its normal path: the window closes, which releases a held button and
// closes the port; nothing is saved. A second such signal before that is done
// ends the process at once, after writing the robot's release.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // The signal that ended the run, 0 when none did.
    int received() const;
    // Ends the process as that signal would have, so callers see the usual status.
    void reraise() const;

private:
    void onSignal();

    QSocketNotifier *m_notifier = nullptr;
};
