/*
 * Shows the program's messages in boxes that do not block: each is opened or shown and the call
 * returns at once. A window has at most one box of each kind, kept as its child and found by
 * object name, so a repeated event rewrites the box instead of stacking another. Losing a
 * connection and failing to reopen it share one box, which clearConnectionLost() hides in either
 * case. Messages that can arrive without the user asking are not modal, and some of them also
 * leave the keyboard where it was.
 */
#include "ui/Notices.h"

#include "serial/OpenFailure.h"

#include <QMessageBox>

namespace {

// These names are the lookup keys, so they must differ: two kinds with the same name would
// overwrite each other's text.
const char openFailureName[] = "OpenFailureBox";
const char connectionLostName[] = "ConnectionLostBox";
const char saveFailureName[] = "SaveFailureBox";
const char motionName[] = "MotionBox";
const char noticeName[] = "NoticeBox";
const char guardianName[] = "GuardianBox";

// Returns the window's box of that name, making it on first use; the window must not be null and
// owns the box. The icon and modality count only when the box is made, so a caller whose modality
// varies has to set it again itself.
QMessageBox *box(QWidget *window, const char *name, QMessageBox::Icon icon, Qt::WindowModality modality)
{
    auto *b = window->findChild<QMessageBox *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    if (!b) {
        b = new QMessageBox(icon, QString(), QString(), QMessageBox::Ok, window);
        b->setObjectName(QLatin1String(name));
        b->setWindowModality(modality);
        // The command in the text is meant to be copied.
        b->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    return b;
}

} // namespace

namespace Notices {

// The user's own attempt gets a window-modal box that takes the focus. A script's attempt gets one
// that neither blocks the window nor takes the keyboard.
void showOpenFailure(QWidget *window, const OpenFailure &failure, bool byScript)
{
    QMessageBox *b = box(window, openFailureName, QMessageBox::Warning, Qt::WindowModal);
    const Qt::WindowModality modality = byScript ? Qt::NonModal : Qt::WindowModal;
    // Modality is taken when a window is shown.
    if (b->windowModality() != modality) {
        // For example, a box still open from a script's attempt is hidden here and comes back
        // window-modal when the user's own attempt fails.
        b->hide();
        b->setWindowModality(modality);
    }
    // Set on each call, because the box is reused and would otherwise keep the setting of the call
    // before.
    b->setAttribute(Qt::WA_ShowWithoutActivating, byScript);
    // The title names the port too: it is what a window list shows.
    b->setWindowTitle(failure.device.isEmpty() ? QStringLiteral("No serial port")
                                               : QStringLiteral("Cannot open %1").arg(failure.device));
    b->setText(failure.text());
    // open() and show(), not exec(): the robot's port and the pad keep being served meanwhile.
    if (!byScript) {
        b->open();
        return;
    }
    // Read before the box is shown, since showing it may change the answer. Activating the window
    // without this test would pull the focus from another program the user is working in.
    const bool keys = window->isActiveWindow();
    b->show();
    // Some platforms activate every window shown: the keyboard stays with the window.
    if (keys)
        window->activateWindow();
}

void showConnectionLost(QWidget *window, const QString &device, bool willReconnect, const QString &cause, bool network)
{
    QMessageBox *b = box(window, connectionLostName, QMessageBox::Information, Qt::NonModal);
    b->setWindowTitle(QStringLiteral("Connection to %1 lost").arg(device));
    const QString lost =
        QStringLiteral("The connection to %1 was lost: %2.")
            .arg(device, cause.isEmpty() ? QStringLiteral("the device went away or stopped answering") : cause);
    // Without reconnecting, the advice is to press Connect, whatever the kind of port. Otherwise a
    // network robot is described as being retried, and a local device as being waited for.
    const QString next = !willReconnect ? QStringLiteral("Press Connect when it is back.")
        : network                       ? QStringLiteral("Quorvel keeps trying to reconnect for 10 minutes.")
                                        : QStringLiteral("Quorvel will reconnect when it returns within 10 minutes.");
    b->setText(lost + u' ' + next);
    b->show();
}

// A later problem replaces the title and text of an earlier one still on show, unlike
// showNotice(), which adds to it.
void showMotionProblem(QWidget *window, const QString &title, const QString &text)
{
    QMessageBox *b = box(window, motionName, QMessageBox::Warning, Qt::NonModal);
    b->setWindowTitle(title);
    b->setText(text);
    b->show();
}

void showGuardianRestarted(QWidget *window, bool started)
{
    QMessageBox *b = box(window, guardianName, QMessageBox::Warning, Qt::NonModal);
    b->setWindowTitle(QStringLiteral("Guardian process ended"));
    b->setText(started ? QStringLiteral("The guardian process (quorvel-guard), which releases held buttons should "
                                        "Quorvel be killed, ended unexpectedly. A new one was started at once and "
                                        "guards every robot again.")
                       : QStringLiteral("The guardian process (quorvel-guard), which releases held buttons should "
                                        "Quorvel be killed, ended unexpectedly and could not be started again. If "
                                        "Quorvel is killed now, a held button stays held."));
    // Shown beside the window, not over its keys and mouse: a button held now stays held.
    b->setAttribute(Qt::WA_ShowWithoutActivating);
    // The same order as in showOpenFailure(): note who has the focus, show the box, then give the
    // focus back if this window had it.
    const bool keys = window->isActiveWindow();
    b->show();
    if (keys)
        window->activateWindow();
}

// Uses the box of showConnectionLost(), so this text takes the place of the promise to reconnect
// instead of standing beside it.
void showReopenFailed(QWidget *window, const OpenFailure &failure)
{
    QMessageBox *b = box(window, connectionLostName, QMessageBox::Information, Qt::NonModal);
    b->setWindowTitle(QStringLiteral("Connection to %1 lost").arg(failure.device));
    b->setText(QStringLiteral("%1 came back, but reconnecting failed. %2").arg(failure.device, failure.text()));
    b->show();
}

void showSaveFailure(QWidget *window, const QString &file, const QString &reason)
{
    QMessageBox *b = box(window, saveFailureName, QMessageBox::Warning, Qt::WindowModal);
    b->setWindowTitle(QStringLiteral("Settings not saved"));
    b->setText(QStringLiteral("Quorvel could not save your settings to %1: %2.\n\nThe settings saved before are kept.")
                   .arg(file, reason));
    // Window-modal, but it returns at once: code after the call runs before the user has answered.
    b->open();
}

void showNotice(QWidget *window, const QString &text)
{
    QMessageBox *b = box(window, noticeName, QMessageBox::Warning, Qt::NonModal);
    b->setWindowTitle(QMessageBox::tr("Quorvel needs your attention"));
    // Notices gather until the box is closed; a closed box starts afresh.
    const QString before = b->isVisible() ? b->text() : QString();
    // With "A" still on show, a notice "B" makes the text "A", a blank line, "B". Equal notices
    // are not merged, so the same one sent twice appears twice.
    b->setText(before.isEmpty() ? text : before + QLatin1String("\n\n") + text);
    b->setAttribute(Qt::WA_ShowWithoutActivating, true);
    b->show();
}

// Null until the first notice. A closed box is still found, so a caller who wants to know whether
// it is on show must ask its visibility.
QMessageBox *noticeBox(QWidget *window)
{
    return window->findChild<QMessageBox *>(QLatin1String(noticeName), Qt::FindDirectChildrenOnly);
}

// Hides the box and keeps it for the next loss; does nothing when there has been none.
void clearConnectionLost(QWidget *window)
{
    if (QMessageBox *b = connectionLostBox(window))
        b->hide();
}

QMessageBox *openFailureBox(QWidget *window)
{
    return window->findChild<QMessageBox *>(QLatin1String(openFailureName), Qt::FindDirectChildrenOnly);
}

QMessageBox *connectionLostBox(QWidget *window)
{
    return window->findChild<QMessageBox *>(QLatin1String(connectionLostName), Qt::FindDirectChildrenOnly);
}

} // namespace Notices
