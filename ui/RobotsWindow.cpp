#include "ui/RobotsWindow.h"

#include "broker/MqttRoom.h"
#include "input/GamepadRouter.h"
#include "motion/MotionPlayer.h"
#include "pad/ButtonNames.h"
#include "pad/PadHold.h"
#include "remote/RemoteHost.h"
#include "remote/RemoteService.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "ui/MonitorWindow.h"
#include "ui/RobotWindows.h"
#include "ui/Window1.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <QVBoxLayout>
#include <utility>

namespace {

std::function<bool(const QString &)> &confirmRemove()
{
    static std::function<bool(const QString &)> confirm;
    return confirm;
}

QHash<const RobotFleet *, QPointer<RobotsWindow>> &windows()
{
    static QHash<const RobotFleet *, QPointer<RobotsWindow>> all;
    return all;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

void RobotsWindow::setConfirmForTesting(std::function<bool(const QString &)> confirm)
{
    confirmRemove() = std::move(confirm);
}

RobotsWindow *RobotsWindow::open(RobotFleet &fleet)
{
    QPointer<RobotsWindow> &window = windows()[&fleet];
    if (!window)
        window = new RobotsWindow(fleet);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

RobotsWindow *RobotsWindow::of(const RobotFleet &fleet)
{
    return windows().value(&fleet);
}

RobotsWindow::RobotsWindow(RobotFleet &fleet)
    // Goes with the first robot's window, which is the app's.
    : QWidget(Window1::ForRobot(fleet.robot()), Qt::Window)
    , m_fleet(fleet)
{
    setObjectName(QStringLiteral("RobotsWindow"));
    setWindowTitle(QStringLiteral("Robots"));
    build();
    for (RobotStation *robot : fleet.robots())
        follow(robot);
    connect(&fleet, &RobotFleet::robotAdded, this, [this](RobotStation *robot) {
        follow(robot);
        showRows();
        selectRobot(robot);
    });
    connect(&fleet, &RobotFleet::robotRemoved, this, &RobotsWindow::showRows);
    connect(&fleet, &RobotFleet::robotChanged, this, &RobotsWindow::showRows);
    connect(&fleet, &RobotFleet::stoppedChanged, this, &RobotsWindow::showStopped);
    connect(&fleet, &RobotFleet::robotsFileChanged, this, &RobotsWindow::showFileProblems);
    showRows();
    showStopped();
    showFileProblems();
    if (MqttRoom *room = MqttRoom::of(fleet)) {
        connect(room, &MqttRoom::changed, this, &RobotsWindow::showBroker);
        showBroker();
    }
    resize(760, 360);
}

void RobotsWindow::build()
{
    m_stopAll = button(this, "StopAllPB", QStringLiteral("STOP ALL"));
    m_stopAll->setMinimumHeight(64);
    m_stopAll->setStyleSheet(
        QStringLiteral("QPushButton{background:#c62828;color:white;font-size:22pt;font-weight:bold;border-radius:6px}"
                       "QPushButton:pressed{background:#8e0000}"));
    m_stopAll->setToolTip(QStringLiteral("Every motion stops and every robot gets its release (Ctrl+Shift+Backspace)"));
    m_resume = button(this, "ResumePB", QStringLiteral("Resume"));
    m_resume->setMinimumHeight(64);
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("RobotsStateLabel"));
    m_unbound = new QLabel(this);
    m_unbound->setObjectName(QStringLiteral("UnboundPadsLabel"));
    m_unbound->setWordWrap(true);
    m_fileProblems = new QLabel(this);
    m_fileProblems->setObjectName(QStringLiteral("RobotsFileLabel"));
    m_fileProblems->setWordWrap(true);
    m_fileProblems->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_fileProblems->setStyleSheet(QStringLiteral("color:#b26a00"));
    m_broker = new QLabel(this);
    m_broker->setObjectName(QStringLiteral("BrokerProblemLabel"));
    m_broker->setWordWrap(true);
    m_broker->setStyleSheet(QStringLiteral("color:#c62828"));
    m_broker->hide();

    m_table = new QTableWidget(0, ColumnCount, this);
    m_heldLater = new QTimer(this);
    m_heldLater->setSingleShot(true);
    m_heldLater->setInterval(HeldDelayMs);
    connect(m_heldLater, &QTimer::timeout, this, [this] {
        for (int row = 0; row < m_table->rowCount(); ++row)
            showHeld(row);
    });
    m_table->setObjectName(QStringLiteral("RobotsTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Colour"), QStringLiteral("Port"),
                                        QStringLiteral("Model"), QStringLiteral("Connected"), QStringLiteral("Held"),
                                        QStringLiteral("Motion"), QStringLiteral("Inputs"), QString()});
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(InputsColumn, QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);

    m_add = button(this, "AddRobotPB", QStringLiteral("Add"));
    m_remove = button(this, "RemoveRobotPB", QStringLiteral("Remove…"));
    m_bind = button(this, "BindPadPB", QStringLiteral("Bind Pad"));
    m_bind->setToolTip(QStringLiteral("Then press any button on the pad you want for the selected robot"));
    m_show = button(this, "ShowWindowPB", QStringLiteral("Show Window"));
    m_monitor = button(this, "MonitorPB", tr("Monitor"));

    auto *stop = new QHBoxLayout;
    stop->addWidget(m_stopAll, 3);
    stop->addWidget(m_resume, 1);
    auto *actions = new QHBoxLayout;
    actions->addWidget(m_add);
    actions->addWidget(m_remove);
    actions->addWidget(m_bind);
    actions->addWidget(m_show);
    actions->addWidget(m_monitor);
    actions->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(stop);
    layout->addWidget(m_state);
    layout->addWidget(m_broker);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_unbound);
    layout->addWidget(m_fileProblems);
    layout->addLayout(actions);

    connect(m_stopAll, &QPushButton::clicked, &m_fleet, &RobotFleet::stopAll);
    connect(m_resume, &QPushButton::clicked, &m_fleet, &RobotFleet::resume);
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (const QString error = m_fleet.addRobot(QString(), QString(), Robot::Xero); !error.isEmpty())
            QMessageBox::warning(this, QStringLiteral("Robot not added"), error);
    });
    connect(m_remove, &QPushButton::clicked, this, &RobotsWindow::RemoveRobotPB_Action);
    GamepadRouter *pads = GamepadRouter::of(m_fleet);
    connect(m_bind, &QPushButton::clicked, this, [this, pads] {
        if (RobotStation *robot = selectedRobot(); robot && pads->bindNextPress(robot->name()))
            m_state->setText(
                QStringLiteral("Press any button on the pad you want for robot \"%1\"").arg(robot->name()));
    });
    connect(pads, &GamepadRouter::bound, this, [this](PadSource, const QString &robot) {
        m_state->setText(QStringLiteral("The pad now drives robot \"%1\"").arg(robot));
    });
    connect(pads, &GamepadRouter::padsChanged, this, &RobotsWindow::showRows);
    connect(m_show, &QPushButton::clicked, this, [this] {
        RobotStation *robot = selectedRobot();
        if (RobotWindows *views = RobotWindows::of(&m_fleet); robot && views)
            views->show(robot);
    });
    connect(m_monitor, &QPushButton::clicked, this, [this] {
        if (RobotStation *robot = selectedRobot())
            MonitorWindow::open(robot);
    });
    connect(m_table, &QTableWidget::cellChanged, this, &RobotsWindow::nameEdited);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] {
        RobotStation *robot = selectedRobot();
        m_remove->setEnabled(robot && robot != m_fleet.robot());
        m_bind->setEnabled(robot);
        m_show->setEnabled(robot);
        m_monitor->setEnabled(robot);
    });
}

void RobotsWindow::follow(RobotStation *robot)
{
    const auto rowChanged = [this, robot] {
        const int row = m_fleet.robots().indexOf(robot);
        if (row >= 0 && row < m_table->rowCount())
            showRow(row);
    };
    connect(robot, &RobotStation::connectionStateChanged, this, rowChanged);
    // Only the Held cells, not the row (its colour button's style sheet alone costs a
    // millisecond), and a moment later, all at once: the table sizes its columns to
    // their contents at each change, and the other robots' presses and STOP ALL's
    // further releases go out first.
    connect(robot, &RobotStation::heldChanged, this, [this] {
        if (!m_heldLater->isActive())
            m_heldLater->start();
    });
    connect(robot, &RobotStation::modelChanged, this, rowChanged);
    connect(robot, &RobotStation::chosenPortChanged, this, rowChanged);
    connect(robot->player(), &MotionPlayer::started, this, rowChanged);
    connect(robot->player(), &MotionPlayer::ended, this, rowChanged);
}

void RobotsWindow::showRows()
{
    const QList<RobotStation *> robots = m_fleet.robots();
    RobotStation *selected = selectedRobot();
    m_table->setRowCount(int(robots.size()));
    for (int row = 0; row < robots.size(); ++row)
        showRow(row);
    selectRobot(selected ? selected : robots.value(0));
    // With one robot every pad drives it; with several an unbound pad drives nothing.
    QStringList unbound;
    if (robots.size() > 1) {
        for (const GamepadRouter::Pad &pad : GamepadRouter::of(m_fleet)->pads()) {
            if (pad.boundTo.isEmpty())
                unbound << pad.name;
        }
    }
    m_unbound->setText(unbound.isEmpty() ? QString()
                                         : QStringLiteral("Not bound, so driving no robot: %1. Select a robot and "
                                                          "press Bind Pad, then a button on the pad.")
                                               .arg(unbound.join(QLatin1String(", "))));
    m_unbound->setVisible(!unbound.isEmpty());
}

void RobotsWindow::showHeld(int row)
{
    RobotStation *robot = m_fleet.robots().value(row);
    QTableWidgetItem *item = m_table->item(row, HeldColumn);
    if (!robot || !item)
        return;
    const int held = robot->hold().heldButton();
    const QString name = held >= 0 ? QString(ButtonNames::name(held)) : QString();
    if (item->text() != name) {
        const bool showing = std::exchange(m_showing, true);
        item->setText(name);
        m_showing = showing;
    }
}

void RobotsWindow::showRow(int row)
{
    RobotStation *robot = m_fleet.robots().value(row);
    if (!robot)
        return;
    m_showing = true;
    const bool first = robot == m_fleet.robot();
    auto *name = new QTableWidgetItem(robot->name());
    if (first) {
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        name->setToolTip(QStringLiteral("The first robot: the settings file's"));
    }
    m_table->setItem(row, NameColumn, name);

    auto *colour = qobject_cast<QPushButton *>(m_table->cellWidget(row, ColourColumn));
    if (!colour) {
        colour = new QPushButton(m_table);
        colour->setObjectName(QStringLiteral("RobotColourPB"));
        colour->setAutoDefault(false);
        m_table->setCellWidget(row, ColourColumn, colour);
    }
    colour->disconnect(this);
    colour->setText(robot->colour());
    colour->setStyleSheet(QStringLiteral("background:%1;color:white").arg(robot->colour()));
    colour->setEnabled(!first);
    connect(colour, &QPushButton::clicked, this, [this, robot] { pickColour(robot); });

    m_table->setItem(row, PortColumn, cell(robot->isConnected() ? robot->portName() : robot->chosenPort()));
    m_table->setItem(row, ModelColumn,
                     cell(robot->model() == Robot::Zak ? QStringLiteral("ROBOZAK-I") : QStringLiteral("ROBOXERO")));
    QTableWidgetItem *light = cell(robot->isConnected()        ? QStringLiteral("\u25cf connected")
                                       : robot->isConnecting() ? QStringLiteral("\u25cb connecting")
                                                               : QStringLiteral("\u25cb"));
    light->setForeground(robot->isConnected() ? QColor(0x2e, 0x7d, 0x32) : QColor(0x75, 0x75, 0x75));
    m_table->setItem(row, ConnectedColumn, light);
    m_table->setItem(row, HeldColumn, cell(QString()));
    showHeld(row);
    m_table->setItem(row, MotionColumn, cell(robot->player()->name()));

    QStringList inputs;
    if (Window1::ForRobot(robot))
        inputs << QStringLiteral("its window's mouse and keys");
    const GamepadRouter *pads = GamepadRouter::of(m_fleet);
    for (const GamepadRouter::Pad &pad : pads->pads()) {
        if (pad.drives == robot->name())
            inputs << pad.name;
    }
    if (const RemoteService *remote = m_fleet.remoteHost()->loaded()) {
        int phones = 0;
        for (const RemoteService::Device &device : remote->devices())
            phones += device.robot == robot->name();
        if (phones > 0)
            inputs << (phones == 1 ? QStringLiteral("a phone") : QStringLiteral("%1 phones").arg(phones));
    }
    m_table->setItem(row, InputsColumn, cell(inputs.join(QLatin1String("; "))));

    auto *identify = qobject_cast<QPushButton *>(m_table->cellWidget(row, IdentifyColumn));
    if (!identify) {
        identify = new QPushButton(QStringLiteral("Identify"), m_table);
        identify->setObjectName(QStringLiteral("IdentifyPB"));
        identify->setAutoDefault(false);
        m_table->setCellWidget(row, IdentifyColumn, identify);
    }
    identify->disconnect(this);
    connect(identify, &QPushButton::clicked, this, [this, robot] { m_fleet.identify(robot); });
    m_showing = false;
}

void RobotsWindow::showStopped()
{
    const bool stopped = m_fleet.isStopped();
    m_resume->setEnabled(stopped);
    if (stopped || m_state->text() == QLatin1String("stopped: resume at the desk"))
        m_state->setText(stopped ? QStringLiteral("stopped: resume at the desk") : QString());
    m_state->setStyleSheet(stopped ? QStringLiteral("color:#c62828;font-weight:bold") : QString());
}

void RobotsWindow::showFileProblems()
{
    const QStringList problems = m_fleet.robotsFileProblems();
    m_fileProblems->setText(problems.join(QLatin1Char('\n')));
    m_fileProblems->setVisible(!problems.isEmpty());
}

void RobotsWindow::showBroker()
{
    const MqttRoom *room = MqttRoom::of(m_fleet);
    const QString problem = room ? room->problem() : QString();
    m_broker->setText(problem.isEmpty() ? QString() : QStringLiteral("Broker: %1.").arg(problem));
    m_broker->setVisible(!problem.isEmpty());
}

RobotStation *RobotsWindow::selectedRobot() const
{
    const QList<QTableWidgetItem *> items = m_table->selectedItems();
    return items.isEmpty() ? nullptr : m_fleet.robots().value(items.first()->row());
}

void RobotsWindow::selectRobot(const RobotStation *robot)
{
    const int row = m_fleet.robots().indexOf(const_cast<RobotStation *>(robot));
    if (row >= 0)
        m_table->selectRow(row);
}

void RobotsWindow::nameEdited(int row, int column)
{
    if (m_showing || column != NameColumn)
        return;
    RobotStation *robot = m_fleet.robots().value(row);
    QTableWidgetItem *item = m_table->item(row, column);
    if (!robot || !item)
        return;
    const QString error = m_fleet.renameRobot(robot, item->text());
    if (!error.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Name not changed"), error);
        showRow(row);
    }
}

void RobotsWindow::pickColour(RobotStation *robot)
{
    const QColor chosen = QColorDialog::getColor(QColor(robot->colour()), this, QStringLiteral("Robot colour"));
    if (!chosen.isValid())
        return;
    if (const QString error = m_fleet.recolourRobot(robot, chosen.name()); !error.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Colour not changed"), error);
}

void RobotsWindow::RemoveRobotPB_Action()
{
    RobotStation *robot = selectedRobot();
    if (!robot || robot == m_fleet.robot())
        return;
    const QString name = robot->name();
    const bool sure = confirmRemove()
        ? confirmRemove()(name)
        : QMessageBox::question(this, QStringLiteral("Remove robot %1?").arg(name),
                                QStringLiteral("Robot \"%1\" gets its release, its port "
                                               "closes and it is no longer kept.")
                                    .arg(name),
                                QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel)
            == QMessageBox::Yes;
    if (!sure)
        return;
    if (const QString error = m_fleet.removeRobot(name); !error.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Robot not removed"), error);
}
