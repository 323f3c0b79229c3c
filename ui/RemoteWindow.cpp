/*
 * Switches the phone remote on and off through RemoteHost and shows what it serves, a pairing code
 * and the paired devices. The host holds the truth: user actions go to it, and showState then sets
 * the switch, address, port and text from what it reports, under m_showing so that this does not
 * count as a click. Changes made elsewhere arrive through the service's changed signal and take
 * the same path. Both kinds of pairing code end in showAddress, which writes the address and,
 * where a phone can reach it, draws the code. A timer renews the device table while the window is
 * shown.
 */
#include "ui/RemoteWindow.h"

#include "remote/RemoteHost.h"
#include "remote/RemoteService.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHostAddress>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Both are stored as item data behind a translated label, so chosenHost gets the bare address
// whatever the language.
const QString allAddresses = QStringLiteral("0.0.0.0");
const QString thisMachineOnly = QStringLiteral("127.0.0.1");

// modules holds width * width bytes, row after row; a byte other than zero is a black square. With
// a width of 25 the picture is (25 + 2 * 4) * 5 = 165 pixels a side.
QPixmap codePicture(const QByteArray &modules, int width)
{
    constexpr int scale = 5;
    // The white margin, in modules, that the QR standard asks for: without it a camera may not
    // find the edge of the code.
    constexpr int quiet = 4;
    const int side = (width + 2 * quiet) * scale;
    QImage picture(side, side, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            if (modules[y * width + x])
                painter.fillRect((x + quiet) * scale, (y + quiet) * scale, scale, scale, Qt::black);
        }
    }
    return QPixmap::fromImage(picture);
}

} // namespace

RemoteWindow::RemoteWindow(RemoteHost &host, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_host(host)
{
    setObjectName(QStringLiteral("RemoteWindow"));
    setWindowTitle(QString::fromUtf8("スマートフォンで操作"));
    // Closing only hides the window, so the chosen address and port are still there when it is
    // shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);

    m_on = new QCheckBox(QCoreApplication::translate("RemoteWindow", "Let phones on this network drive the robot"), this);
    m_on->setObjectName(QStringLiteral("RemoteOnCB"));
    m_address = new QComboBox(this);
    m_address->setObjectName(QStringLiteral("RemoteAddressPM"));
    m_port = new QSpinBox(this);
    m_port->setObjectName(QStringLiteral("RemotePortEF"));
    m_port->setRange(1, 65535);
    m_port->setValue(m_host.rememberedPort());
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("RemoteStateLabel"));
    m_state->setWordWrap(true);
    m_pairing = new QLabel(this);
    m_pairing->setObjectName(QStringLiteral("RemotePairingLabel"));
    m_pairing->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pairing->setWordWrap(true);
    m_code = new QLabel(this);
    m_code->setObjectName(QStringLiteral("RemoteCodeLabel"));
    m_code->setAlignment(Qt::AlignCenter);
    // A widget rather than a bare layout, so that showRobots can hide the label and the chooser
    // together.
    m_robotRow = new QWidget(this);
    m_robot = new QComboBox(m_robotRow);
    m_robot->setObjectName(QStringLiteral("RemoteRobotPM"));
    auto *robotRow = new QHBoxLayout(m_robotRow);
    robotRow->setContentsMargins(0, 0, 0, 0);
    robotRow->addWidget(new QLabel(QCoreApplication::translate("RemoteWindow", "The code pairs a phone for the robot:"), m_robotRow));
    robotRow->addWidget(m_robot, 1);
    m_fresh = new QPushButton(QCoreApplication::translate("RemoteWindow", "New Code"), this);
    m_fresh->setObjectName(QStringLiteral("RemoteNewCodePB"));
    auto *fresh = m_fresh;
    m_refereeCode = new QPushButton(QCoreApplication::translate("RemoteWindow", "Referee code"), this);
    m_refereeCode->setObjectName(QStringLiteral("RemoteRefereeCodePB"));
    m_codeFor = new QLabel(this);
    m_codeFor->setObjectName(QStringLiteral("RemoteCodeForLabel"));
    m_codeFor->setWordWrap(true);
    m_devices = new QTableWidget(0, 5, this);
    m_devices->setObjectName(QStringLiteral("RemoteDevicesTable"));
    m_devices->setHorizontalHeaderLabels({QCoreApplication::translate("RemoteWindow", "Address"), QCoreApplication::translate("RemoteWindow", "Browser"), QCoreApplication::translate("RemoteWindow", "Robot"),
                                          QCoreApplication::translate("RemoteWindow", "Last seen"), QString()});
    m_devices->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_devices->horizontalHeader()->setStretchLastSection(true);
    m_devices->verticalHeader()->hide();
    m_devices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_devices->setSelectionMode(QAbstractItemView::NoSelection);

    auto *where = new QFormLayout;
    where->addRow(QCoreApplication::translate("RemoteWindow", "Address:"), m_address);
    where->addRow(QCoreApplication::translate("RemoteWindow", "Port:"), m_port);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_on);
    layout->addLayout(where);
    layout->addWidget(m_state);
    layout->addWidget(m_robotRow);
    layout->addWidget(m_codeFor);
    layout->addWidget(m_code);
    layout->addWidget(m_pairing);
    auto *codes = new QHBoxLayout;
    codes->addWidget(fresh, 1);
    codes->addWidget(m_refereeCode);
    layout->addLayout(codes);
    layout->addWidget(new QLabel(QCoreApplication::translate("RemoteWindow", "Paired devices:"), this));
    layout->addWidget(m_devices);

    // Created idle: showEvent starts it and hideEvent stops it.
    m_refresh = new QTimer(this);
    m_refresh->setInterval(2000);
    connect(m_refresh, &QTimer::timeout, this, &RemoteWindow::showDevices);
    connect(m_on, &QCheckBox::toggled, this, &RemoteWindow::RemoteOnCB_Toggled);
    connect(fresh, &QPushButton::clicked, this, &RemoteWindow::showNewPairing);
    connect(m_refereeCode, &QPushButton::clicked, this, &RemoteWindow::showRefereePairing);
    // Another robot, another code: the one shown pairs for the robot it was made for.
    connect(m_robot, &QComboBox::currentIndexChanged, this, [this] {
        // While hidden no code is made for a new choice, as showEvent makes one for whichever
        // robot is chosen by then.
        if (isVisible())
            showNewPairing();
    });

    // The module loads now, as the window needs its addresses.
    if (RemoteService *remote = m_host.service()) {
        // These items carry no data, unlike the two added below; chosenHost and showServed
        // therefore fall back to the item's text.
        m_address->addItems(remote->addresses());
        // Queued: a Revoke button's own click must not delete it under itself.
        connect(
            remote, &RemoteService::changed, this,
            [this] {
                // Robots first, so that a code made below is for a robot on the current list.
                // showState empties the pairing text while the remote is off, so empty text
                // afterwards means that it is on with no code made yet; a later change leaves the
                // shown code alone.
                showRobots();
                showState();
                // Switched on from elsewhere (quorvel-ctl) while shown: a code to scan.
                if (m_host.isOn() && isVisible() && m_pairing->text().isEmpty())
                    showNewPairing();
            },
            Qt::QueuedConnection);
    }
    // Never all addresses unless the user picks that: without a network the
    // default is this machine alone.
    m_address->addItem(QCoreApplication::translate("RemoteWindow", "This machine only (%1)").arg(thisMachineOnly), thisMachineOnly);
    // The combo box selects the first item it is given, so the order of these additions sets the
    // default, and this entry must stay behind the others.
    m_address->addItem(QCoreApplication::translate("RemoteWindow", "All addresses (%1)").arg(allAddresses), allAddresses);
    showRobots();
    showState();
    resize(460, 640);
}

bool RemoteWindow::phonesCanReach(const QString &host)
{
    QString bare = host;
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
        bare = bare.mid(1, bare.size() - 2);
    // QHostAddress parses and looks up no names, so a host name such as "localhost" gives a null
    // address and counts as out of reach.
    const QHostAddress address(bare);
    return !address.isNull() && !address.isLoopback();
}

QString RemoteWindow::chosenHost() const
{
    const QVariant data = m_address->currentData();
    return data.isValid() ? data.toString() : m_address->currentText();
}

void RemoteWindow::RemoteOnCB_Toggled(bool on)
{
    // showState ticks the box too, which emits toggled; without this return, showing the state
    // would switch the remote again.
    if (m_showing)
        return;
    QString error;
    if (on)
        error = m_host.switchOn(chosenHost(), m_port->value());
    else
        m_host.switchOff();
    // Must come before the error is written: it unticks the box if switching on failed, but also
    // sets the state text, which would overwrite the reason.
    showState();
    if (!error.isEmpty())
        m_state->setText(error);
    // Leaves the state text alone, so an error stays readable. After a success the pairing text is
    // filled at once, and a queued changed signal then finds it and makes no second code.
    showNewPairing();
}

// Safe to call at any time to bring the controls in line with the host; it makes no code, but
// clears the shown one when the remote is off.
void RemoteWindow::showState()
{
    RemoteService *remote = m_host.loaded();
    const bool on = m_host.isOn();
    m_showing = true;
    m_on->setChecked(on);
    m_showing = false;
    // Address and port are handed over only in switchOn, so an edit while serving would have no
    // effect.
    m_address->setEnabled(!on);
    m_port->setEnabled(!on);
    // Off, there is no code to make.
    m_fresh->setEnabled(on && remote);
    m_refereeCode->setEnabled(on && remote);
    if (on && remote)
        showServed(*remote);
    // The null case must stay first, as the next two branches read from remote.
    if (!remote)
        m_state->setText(m_host.failure());
    else if (on && !phonesCanReach(remote->host()))
        m_state->setText(QCoreApplication::translate("RemoteWindow", "Serving on %1, this machine alone: no phone can reach it. Open the "
                                        "address in a browser here, or switch off and pick an address on the "
                                        "network.")
                             .arg(remote->origin()));
    else if (on)
        m_state->setText(QCoreApplication::translate("RemoteWindow", "Serving on %1. Scan the code with the phone's camera, or open the "
                                        "address in its browser: each code pairs one device, once, within 10 "
                                        "minutes.")
                             .arg(remote->origin()));
    else
        m_state->setText(QCoreApplication::translate("RemoteWindow", "Off: no phone can reach Quorvel."));
    if (!on) {
        m_pairing->clear();
        m_code->clear();
        m_codeFor->clear();
    }
    showDevices();
}

void RemoteWindow::showServed(const RemoteService &remote)
{
    // Switched on from elsewhere (quorvel-ctl), it may serve where the choice did not say.
    const QString host = remote.host();
    // Data first, which finds the two labelled entries, then text, which finds the plain
    // addresses. A host in neither is added, with data, and can be picked again later.
    int index = m_address->findData(host);
    if (index < 0)
        index = m_address->findText(host);
    if (index < 0) {
        m_address->addItem(host, host);
        index = m_address->count() - 1;
    }
    m_address->setCurrentIndex(index);
    m_port->setValue(remote.port());
}

// Each call asks the service for another address, so call it only when the shown code should be
// replaced. The referee note goes first, since the new code is for a robot.
void RemoteWindow::showNewPairing()
{
    RemoteService *remote = m_host.loaded();
    m_codeFor->clear();
    if (!remote || !remote->isOn()) {
        m_pairing->clear();
        m_code->clear();
        return;
    }
    showAddress(*remote, remote->newPairingAddress(m_robot->currentText()));
}

// Does nothing while the remote is off. The code stays until showNewPairing replaces it, which New
// Code, another robot or showing the window again brings about.
void RemoteWindow::showRefereePairing()
{
    RemoteService *remote = m_host.loaded();
    if (!remote || !remote->isOn())
        return;
    m_codeFor->setText(QCoreApplication::translate(
        "RemoteWindow", "The referee's code: its phone drives no robot; it starts, pauses, resumes and stops the match "
                        "armed here."));
    showAddress(*remote, remote->newRefereeAddress());
}

void RemoteWindow::showAddress(const RemoteService &remote, const QString &address)
{
    m_pairing->setText(address);
    // No code for a phone to scan where no phone can reach.
    if (!phonesCanReach(remote.host())) {
        m_code->clear();
        return;
    }
    // qrCode reports the size through width; if it stays 0 the empty pixmap removes the former
    // code, and the address remains as text.
    int width = 0;
    const QByteArray modules = remote.qrCode(address, width);
    m_code->setPixmap(width > 0 ? codePicture(modules, width) : QPixmap());
}

void RemoteWindow::showDevices()
{
    RemoteService *remote = m_host.loaded();
    const QList<RemoteService::Device> devices = remote ? remote->devices() : QList<RemoteService::Device>();
    // Surplus rows go with their buttons, and the loop replaces the contents of the rest. Without
    // a service the list is empty, and so is the table.
    m_devices->setRowCount(int(devices.size()));
    for (int row = 0; row < devices.size(); ++row) {
        const RemoteService::Device &d = devices[row];
        m_devices->setItem(row, 0, new QTableWidgetItem(d.address));
        m_devices->setItem(row, 1, new QTableWidgetItem(d.browser));
        m_devices->setItem(row, 2,
                           new QTableWidgetItem(d.referee ? QCoreApplication::translate("RemoteWindow", "Referee")
                                                          : d.robot));
        m_devices->setItem(row, 3, new QTableWidgetItem(d.lastSeen.toString(QStringLiteral("HH:mm:ss"))));
        auto *revoke = new QPushButton(QCoreApplication::translate("RemoteWindow", "Revoke"), m_devices);
        revoke->setObjectName(QStringLiteral("RemoteRevokePB"));
        // Copied into the handler because d refers to a list that ends with this call. The id,
        // unlike the row number, still names the same device if the list has changed by the time
        // of the click.
        const QString id = d.id;
        connect(revoke, &QPushButton::clicked, this, [this, id] {
            if (RemoteService *r = m_host.loaded())
                r->revoke(id);
        });
        m_devices->setCellWidget(row, 4, revoke);
    }
}

void RemoteWindow::showRobots()
{
    RemoteService *remote = m_host.loaded();
    const QStringList robots = remote ? remote->robots() : QStringList();
    QStringList shown;
    for (int i = 0; i < m_robot->count(); ++i)
        shown << m_robot->itemText(i);
    // Runs at every change the service reports, so an unchanged list is left alone.
    if (robots != shown) {
        const QString chosen = m_robot->currentText();
        // Gone from a list as long as before, it was renamed: the choice stays its.
        const int renamed = robots.size() == shown.size() ? qMax(0, m_robot->currentIndex()) : 0;
        // A choice that is still there stays, and the code with it.
        const QSignalBlocker quiet(m_robot);
        m_robot->clear();
        m_robot->addItems(robots);
        // With B chosen, "A, B" turning into "A, C" keeps index 1 and chooses C. With C chosen,
        // "A, B, C" shrinking to "A, B" falls back to the first, A.
        m_robot->setCurrentIndex(robots.contains(chosen) ? int(robots.indexOf(chosen)) : renamed);
        // The blocked signals kept the chooser's own handler from running, so the code for a
        // changed choice is made here, once, after the list is complete.
        if (m_robot->currentText() != chosen && isVisible())
            showNewPairing();
    }
    // A hidden chooser still holds the only robot's name, which showNewPairing passes on.
    m_robotRow->setVisible(robots.size() > 1);
}

void RemoteWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Also fills the device table, so the timer's first tick can wait its two seconds.
    showState();
    showNewPairing();
    m_refresh->start();
}

// Only the refreshing stops: a remote that is on goes on serving with the window closed.
void RemoteWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_refresh->stop();
}
