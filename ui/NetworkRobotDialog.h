#pragma once

#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// Asks for a network robot: the bridge's host, its port and the kind of bridge.
// Window-modal, without blocking the event loop; one at a time.
class NetworkRobotDialog : public QDialog
{
    Q_OBJECT
public:
    // Shows the window's dialog, made on first use.
    static NetworkRobotDialog *open(QWidget *window);

    // The address as typed so far; empty while it is not well formed.
    QString address() const;

signals:
    // The user added the robot at address.
    void chosen(const QString &address);

private:
    explicit NetworkRobotDialog(QWidget *window);
    void check();

    QLineEdit *m_host = nullptr;
    QSpinBox *m_port = nullptr;
    QComboBox *m_kind = nullptr;
    QLabel *m_shown = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};
