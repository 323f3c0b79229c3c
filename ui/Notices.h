#pragma once

#include <QString>

class QMessageBox;
class QWidget;
struct OpenFailure;

// What the window tells the user: a port that would not open or was lost, settings
// that could not be saved. Each box is a standard message box shown without
// blocking the event loop, one of each kind, kept and reused.
namespace Notices {

// Window-modal: the user pressed Connect and waits for the answer. A connect a
// script asked for has its answer in the reply: then the box neither blocks the
// window nor takes the keyboard from it.
void showOpenFailure(QWidget *window, const OpenFailure &failure, bool byScript = false);
// Not modal: the loss happened without the user, who may be busy elsewhere. cause
// is what happened, in a few words; empty for a device that went or stopped answering.
// A network robot is retried on a timer rather than when it returns.
void showConnectionLost(QWidget *window, const QString &device, bool willReconnect, const QString &cause = QString(),
                        bool network = false);
// The lost device came back but did not open; the notice says why.
void showReopenFailed(QWidget *window, const OpenFailure &failure);
void clearConnectionLost(QWidget *window);
// Window-modal: Save Setting must never look as if it saved.
void showSaveFailure(QWidget *window, const QString &file, const QString &reason);

// Not modal: a motion that would not play or a recording that could not be kept.
void showMotionProblem(QWidget *window, const QString &title, const QString &text);

// Not modal: what the parts without a window have to tell (UserNotices), each a
// paragraph of its own in one box, which stays until the user closes it.
void showNotice(QWidget *window, const QString &text);
// Not modal: the guardian process, which releases the robots should Quorvel be
// killed, ended by itself; it was started again (or could not be).
void showGuardianRestarted(QWidget *window, bool started);

QMessageBox *openFailureBox(QWidget *window);
QMessageBox *noticeBox(QWidget *window);
QMessageBox *connectionLostBox(QWidget *window);

} // namespace Notices
