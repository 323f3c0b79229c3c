#include "ui/NetworkRobotDialog.h"

#include "serial/NetworkAddress.h"
#include "serial/PortName.h"

#include <QCoreApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {
const char dialogName[] = "NetworkRobotDialog";
}

NetworkRobotDialog *NetworkRobotDialog::open(QWidget *window)
{
    auto *dialog = window->findChild<NetworkRobotDialog *>(QLatin1String(dialogName), Qt::FindDirectChildrenOnly);
    if (!dialog)
        dialog = new NetworkRobotDialog(window);
    // The base class must be named, since the static open() here hides QDialog's own.
    dialog->QDialog::open();
    return dialog;
}

NetworkRobotDialog::NetworkRobotDialog(QWidget *window)
    : QDialog(window)
{
    setObjectName(QLatin1String(dialogName));
    setWindowTitle(QCoreApplication::translate("NetworkRobotDialog", "Network robot"));
    setWindowModality(Qt::WindowModal);

    m_host = new QLineEdit(this);
    m_host->setObjectName(QStringLiteral("NetworkHostEF"));
    m_host->setPlaceholderText(QCoreApplication::translate("NetworkRobotDialog", "192.168.4.1 or robot.local"));
    m_host->setMaxLength(253);
    m_port = new QSpinBox(this);
    m_port->setObjectName(QStringLiteral("NetworkPortEF"));
    m_port->setRange(1, 65535);
    // The telnet port, where many WiFi-serial firmwares serve the line.
    m_port->setValue(23);
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("NetworkKindPM"));
    // The item's data is the scheme address() puts before the host; the label can be translated
    // without changing the address.
    m_kind->addItem(QCoreApplication::translate("NetworkRobotDialog", "Raw TCP (most WiFi bridges)"), QStringLiteral("tcp"));
    m_kind->addItem(QCoreApplication::translate("NetworkRobotDialog", "RFC 2217 (ser2net telnet)"), QStringLiteral("rfc2217"));
    m_shown = new QLabel(this);
    m_shown->setObjectName(QStringLiteral("NetworkAddressLabel"));
    m_shown->setWordWrap(true);
    // Room for the longest explanation, so the dialog never has to grow as the user types.
    m_shown->setMinimumSize(320, m_shown->fontMetrics().lineSpacing() * 4);
    m_shown->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_shown->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setText(QCoreApplication::translate("NetworkRobotDialog", "Add"));

    auto *form = new QFormLayout(this);
    form->addRow(QCoreApplication::translate("NetworkRobotDialog", "Host:"), m_host);
    form->addRow(QCoreApplication::translate("NetworkRobotDialog", "Port:"), m_port);
    form->addRow(QCoreApplication::translate("NetworkRobotDialog", "Bridge:"), m_kind);
    form->addRow(m_shown);
    form->addRow(m_buttons);

    connect(m_host, &QLineEdit::textChanged, this, &NetworkRobotDialog::check);
    connect(m_port, &QSpinBox::valueChanged, this, &NetworkRobotDialog::check);
    connect(m_kind, &QComboBox::currentIndexChanged, this, &NetworkRobotDialog::check);
    connect(m_buttons, &QDialogButtonBox::accepted, this, [this] {
        // The address is built again here, so nothing is emitted unless it is well formed at this
        // moment.
        const QString chosenAddress = address();
        if (chosenAddress.isEmpty())
            return;
        // Closing comes first, so that a slot of chosen() can show a dialog of its own without
        // this one still holding the window.
        accept();
        emit chosen(chosenAddress);
    });
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The values set above were in place before the connections, so this first call is what
    // disables Add and shows the prompt.
    check();
}

QString NetworkRobotDialog::address() const
{
    QString host = m_host->text().trimmed();
    if (host.contains(u':') && !host.startsWith(u'['))
        host = QStringLiteral("[%1]").arg(host);
    const QString text = QStringLiteral("%1://%2:%3").arg(m_kind->currentData().toString(), host).arg(m_port->value());
    return PortName::problemWith(text).isEmpty() ? text : QString();
}

// An empty host gets a prompt rather than an error, so a dialog just opened does not start with a
// complaint.
void NetworkRobotDialog::check()
{
    const QString chosenAddress = address();
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(!chosenAddress.isEmpty());
    if (m_host->text().trimmed().isEmpty()) {
        m_shown->setText(QCoreApplication::translate("NetworkRobotDialog", "Type the bridge's host name or IP address."));
        return;
    }
    if (chosenAddress.isEmpty()) {
        QString host = m_host->text().trimmed();
        const QString text = QStringLiteral("tcp://%1:%2").arg(host).arg(m_port->value());
        m_shown->setText(QCoreApplication::translate("NetworkRobotDialog", "Not an address: %1.")
                             .arg(PortName::check(text).shown()));
        return;
    }
    // The parsed result is used without a test, which relies on each address that address() lets
    // through also being one NetworkAddress can parse.
    m_shown->setText(QStringLiteral("%1\n%2.").arg(chosenAddress, NetworkAddress::parse(chosenAddress)->description()));
}
