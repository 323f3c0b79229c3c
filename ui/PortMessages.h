#pragma once

#include <QString>

class QMessageBox;
class QWidget;
struct OpenFailure;

// The words that go with a port that would not open or was lost. Each box is a
// standard message box shown without blocking the event loop, kept and reused.
namespace PortMessages {

// Window-modal: the user pressed Connect and waits for the answer.
void showOpenFailure(QWidget *window, const OpenFailure &failure);
// Not modal: the loss happened without the user, who may be busy elsewhere.
void showConnectionLost(QWidget *window, const QString &device, bool willReconnect);
// The lost device came back but did not open; the notice says why.
void showReopenFailed(QWidget *window, const OpenFailure &failure);
void clearConnectionLost(QWidget *window);

QMessageBox *openFailureBox(QWidget *window);
QMessageBox *connectionLostBox(QWidget *window);

} // namespace PortMessages
