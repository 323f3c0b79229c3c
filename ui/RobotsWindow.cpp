/*
 * Shows a fleet's robots as a table, one row a robot, with STOP ALL, Resume and the actions on the
 * selected robot around it. A row's number is its robot's index in the fleet's list, so rows and
 * robots are matched by looking the index up again, not by a stored link. The constructor builds
 * the widgets, follows the robots' signals and fills the table; after that, signals from the
 * fleet, the robots, the pads and the broker refresh the parts they touch. Edits go the other way:
 * a handler asks the fleet for the change and shows the error text if there is one. While the code
 * itself writes cells, m_showing keeps those writes from being taken for the user's renames.
 */
#include "ui/RobotsWindow.h"

#include "broker/MqttRoom.h"
#include "control/ControlCore.h"
#include "control/ControlDispatcher.h"
#include "control/Protocol.h"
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

#include <QCoreApplication>
#include <QColorDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>

#include <QVBoxLayout>
#include <utility>

namespace {

// Handed out by reference so that setConfirmForTesting can replace it. While it is empty,
// RemoveRobotPB_Action asks with a message box.
std::function<bool(const QString &)> &confirmRemove()
{
    static std::function<bool(const QString &)> confirm;
    return confirm;
}

// One slot a fleet, keyed by its address. The slot holds a QPointer, which turns null when its
// window is deleted, so open() can tell a window that has gone from one that is there.
QHash<const RobotFleet *, QPointer<RobotsWindow>> &windows()
{
    static QHash<const RobotFleet *, QPointer<RobotsWindow>> all;
    return all;
}

// The caption comes already translated. The name becomes the object name, by which findChild and
// style sheets reach the button whatever the language of its caption.
QPushButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

// The table's edit triggers hold for all its cells, so a cell that must not be typed into has to
// say so by its own flags. Nobody owns the item until setItem takes it.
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
    // A reference to the slot, made null when the fleet has none yet: assigning the new window
    // below is also what registers it.
    QPointer<RobotsWindow> &window = windows()[&fleet];
    if (!window)
        window = new RobotsWindow(fleet);
    // show() alone would leave a window that is already visible behind the others, hence the raise
    // and the activation.
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

RobotsWindow *RobotsWindow::of(const RobotFleet &fleet)
{
    // Unlike open(), value() adds no slot: a fleet whose window was never opened, or was deleted
    // since, gives null.
    return windows().value(&fleet);
}

RobotsWindow::RobotsWindow(RobotFleet &fleet)
    // Goes with the first robot's window, which is the app's.
    : QWidget(Window1::ForRobot(fleet.robot()), Qt::Window)
    , m_fleet(fleet)
{
    setObjectName(QStringLiteral("RobotsWindow"));
    setWindowTitle(QCoreApplication::translate("RobotsWindow", "Robots"));
    // Before everything below: following the robots and showing the rows both use the widgets made
    // here.
    build();
    for (RobotStation *robot : fleet.robots())
        follow(robot);
    // Only the new row: with thirty robots, all of them again at each of a script's
    // additions would keep a STOP ALL waiting.
    connect(&fleet, &RobotFleet::robotAdded, this, [this](RobotStation *robot) {
        follow(robot);
        // A robot added at the end has the index just past the last row: with three rows showing,
        // index 3 adds row 3 alone. With any other index the table and the fleet's list are out of
        // step, for instance because showRows already ran with this robot in the list, and the
        // whole table is filled again.
        const int row = int(m_fleet.robots().indexOf(robot));
        if (row != m_table->rowCount()) {
            showRows();
        } else {
            // Held before the row count changes and let go after the row is filled, so that the
            // headers measure once for the new row.
            holdSizes();
            m_table->setRowCount(row + 1);
            fillRow(row);
            sizeToContents();
            // The second robot changes what an unbound pad means, so the label is worked out
            // again. This also ends with the window's width and the button columns, which the new
            // row may need larger.
            showUnbound();
        }
        selectRobot(robot);
    });
    // A robot's window comes a little after the robot: its row then names the window's inputs.
    if (RobotWindows *views = RobotWindows::of(&fleet))
        connect(views, &RobotWindows::opened, this, [this](RobotStation *robot) {
            // Looked up when the signal comes: -1 when the robot has left the fleet, and past the
            // last row when it has no row yet.
            const int row = m_fleet.robots().indexOf(robot);
            if (row >= 0 && row < m_table->rowCount())
                showRow(row);
        });
    // The whole table and not one row: a removal moves up each row below it.
    connect(&fleet, &RobotFleet::robotRemoved, this, &RobotsWindow::showRows);
    connect(&fleet, &RobotFleet::robotChanged, this, &RobotsWindow::showRows);
    connect(&fleet, &RobotFleet::stoppedChanged, this, &RobotsWindow::showStopped);
    connect(&fleet, &RobotFleet::robotsFileChanged, this, &RobotsWindow::showFileProblems);
    // The signals connected above tell of later changes only, so the present state is shown once
    // by hand.
    showRows();
    showStopped();
    showFileProblems();
    if (MqttRoom *room = MqttRoom::of(fleet)) {
        connect(room, &MqttRoom::changed, this, &RobotsWindow::showBroker);
        showBroker();
    }
    // As wide as the columns need, from the narrowest the rest of the window allows.
    resize(minimumSizeHint().width(), 360);
    // Already run once by way of showRows, but the resize above has put the width back to the
    // smallest. Starting narrow matters because this does nothing when the window is wide enough
    // already.
    fitWidth();
}

// Called once, by the constructor, before there are any rows. The widgets are children of the
// window and go with it.
void RobotsWindow::build()
{
    m_stopAll = button(this, "StopAllPB", QCoreApplication::translate("RobotsWindow", "STOP ALL"));
    m_stopAll->setMinimumHeight(64);
    m_stopAll->setStyleSheet(
        QStringLiteral("QPushButton{background:#c62828;color:white;font-size:22pt;font-weight:bold;border-radius:6px}"
                       "QPushButton:pressed{background:#8e0000}"));
    m_stopAll->setToolTip(QCoreApplication::translate("RobotsWindow", "Every motion stops and every robot gets its release (Ctrl+Shift+Backspace)"));
    m_resume = button(this, "ResumePB", QCoreApplication::translate("RobotsWindow", "Resume"));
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
    // One pass over the rows serves whichever robots changed since the timer was started; showHeld
    // leaves alone a cell that already has the right text.
    connect(m_heldLater, &QTimer::timeout, this, [this] {
        for (int row = 0; row < m_table->rowCount(); ++row)
            showHeld(row);
    });
    m_table->setObjectName(QStringLiteral("RobotsTable"));
    // A scrolling table shows its cells in its viewport, and it is the viewport that gets the
    // resize event eventFilter waits for.
    m_table->viewport()->installEventFilter(this);
    m_table->setHorizontalHeaderLabels({QCoreApplication::translate("RobotsWindow", "Name"), QCoreApplication::translate("RobotsWindow", "Colour"), QCoreApplication::translate("RobotsWindow", "Port"),
                                        QCoreApplication::translate("RobotsWindow", "Model"), QCoreApplication::translate("RobotsWindow", "Connected"), QCoreApplication::translate("RobotsWindow", "Held"),
                                        QCoreApplication::translate("RobotsWindow", "Motion"), QCoreApplication::translate("RobotsWindow", "Inputs"), QString()});
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    for (int column : {int(ColourColumn), int(InputsColumn), int(IdentifyColumn)})
        m_table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Fixed);
    // The heading of this column is left empty on screen, so screen readers are given its name
    // separately.
    m_table->model()->setHeaderData(IdentifyColumn, Qt::Horizontal, tr("Identify"), Qt::AccessibleTextRole);
    m_table->verticalHeader()->hide();
    // Where the screen is too narrow for the inputs at a large font, they wrap by words.
    m_table->setWordWrap(true);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // This offers editing for the table as a whole; what can really be typed into is the name of a
    // robot beyond the first, the one item fillRow leaves editable.
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);

    m_add = button(this, "AddRobotPB", QCoreApplication::translate("RobotsWindow", "Add"));
    m_remove = button(this, "RemoveRobotPB", QCoreApplication::translate("RobotsWindow", "Remove…"));
    m_bind = button(this, "BindPadPB", QCoreApplication::translate("RobotsWindow", "Bind Pad"));
    m_bind->setToolTip(QCoreApplication::translate("RobotsWindow", "Then press any button on the pad you want for the selected robot"));
    m_show = button(this, "ShowWindowPB", QCoreApplication::translate("RobotsWindow", "Show Window"));
    m_monitor = button(this, "MonitorPB", tr("Monitor"));
    m_makeDefault = button(this, "MakeDefaultPB", tr("Make Default"));
    m_makeDefault->setToolTip(tr("Commands that name no robot go to the selected robot"));

    auto *stop = new QHBoxLayout;
    stop->addWidget(m_stopAll, 3);
    stop->addWidget(m_resume, 1);
    auto *actions = new QHBoxLayout;
    actions->addWidget(m_add);
    actions->addWidget(m_remove);
    actions->addWidget(m_bind);
    actions->addWidget(m_show);
    actions->addWidget(m_monitor);
    actions->addWidget(m_makeDefault);
    actions->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(stop);
    layout->addWidget(m_state);
    layout->addWidget(m_broker);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_unbound);
    layout->addWidget(m_fileProblems);
    layout->addLayout(actions);

    // Straight to the fleet, whatever is selected and with no question asked. The state label and
    // the Resume button follow by stoppedChanged.
    connect(m_stopAll, &QPushButton::clicked, &m_fleet, &RobotFleet::stopAll);
    connect(m_resume, &QPushButton::clicked, &m_fleet, &RobotFleet::resume);
    connect(m_add, &QPushButton::clicked, this, [this] {
        // An empty error text means it worked, here and in the other requests to the fleet.
        // Nothing is shown here on success, as the robotAdded handler adds the row and selects it.
        if (const UserText error = m_fleet.tryAddRobot(QString(), QString(), RobotModel::Xero); !error.isEmpty())
            QMessageBox::warning(this, QCoreApplication::translate("RobotsWindow", "Robot not added"), error.shown());
    });
    connect(m_remove, &QPushButton::clicked, this, &RobotsWindow::RemoveRobotPB_Action);
    GamepadRouter *pads = GamepadRouter::of(m_fleet);
    // Binding takes two steps: this click arms the router with the robot's name, and the press on
    // a pad comes back later as bound. The prompt is shown only if the router accepted the
    // request.
    connect(m_bind, &QPushButton::clicked, this, [this, pads] {
        if (RobotStation *robot = selectedRobot(); robot && pads->bindNextPress(robot->name()))
            m_state->setText(
                QCoreApplication::translate("RobotsWindow", "Press any button on the pad you want for robot \"%1\"").arg(robot->name()));
    });
    connect(pads, &GamepadRouter::bound, this, [this](PadSource, const QString &robot) {
        m_state->setText(QCoreApplication::translate("RobotsWindow", "The pad now drives robot \"%1\"").arg(robot));
    });
    // A pad's change can touch the Inputs cell of more than one row as well as the unbound label,
    // so all of it is shown again.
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
    connect(m_makeDefault, &QPushButton::clicked, this, &RobotsWindow::MakeDefaultPB_Action);
    // Connected only if the fleet has a core by now. Selecting a row and finishing
    // MakeDefaultPB_Action call showDefault too.
    if (ControlCore *core = ControlCore::find(m_fleet))
        connect(core->dispatcher(), &ControlDispatcher::robotsChanged, this, &RobotsWindow::showDefault);
    // Sent for cells set by code as well as for those the user edits; nameEdited tells them apart
    // by m_showing.
    connect(m_table, &QTableWidget::cellChanged, this, &RobotsWindow::nameEdited);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] {
        RobotStation *robot = selectedRobot();
        // The first robot cannot be removed; RemoveRobotPB_Action checks the same again.
        m_remove->setEnabled(robot && robot != m_fleet.robot());
        m_bind->setEnabled(robot);
        m_show->setEnabled(robot);
        m_monitor->setEnabled(robot);
        showDefault();
    });
    // Nothing is selected yet, so Make Default starts out disabled.
    showDefault();
}

void RobotsWindow::showDefault()
{
    // Looked up at each call and not kept, and find() may give null: without a core there is no
    // default to change and the button stays disabled. It is disabled for the present default too:
    // with default A, selecting A greys it and selecting B enables it.
    const ControlCore *core = ControlCore::find(m_fleet);
    const ControlDispatcher *dispatcher = core ? core->dispatcher() : nullptr;
    const RobotStation *robot = selectedRobot();
    m_makeDefault->setEnabled(dispatcher && robot && robot->name() != dispatcher->defaultRobot());
}

void RobotsWindow::MakeDefaultPB_Action()
{
    ControlCore *core = ControlCore::find(m_fleet);
    ControlDispatcher *dispatcher = core ? core->dispatcher() : nullptr;
    const RobotStation *robot = selectedRobot();
    if (!dispatcher || !robot)
        return;
    // As any desk client asks it: the one table decides.
    const int client = dispatcher->newClient(ControlDispatcher::Owner::User);
    // Built as an object and not as text, so that a quote or backslash in the robot's name is
    // escaped by the JSON writer.
    const QJsonObject request{{QLatin1String("cmd"), QLatin1String("default-robot")},
                              {QLatin1String("robot"), robot->name()}};
    const Protocol::Parsed parsed = Protocol::parse(QJsonDocument(request).toJson(QJsonDocument::Compact));
    // The reply's message needs the name, and neither the robot nor this window has to exist any
    // more when the reply comes: the callback holds a copy of the name and a QPointer to the
    // window instead of plain pointers.
    const QString name = robot->name();
    QPointer<RobotsWindow> self(this);
    dispatcher->run(client, parsed.request, [self, name](const QByteArray &reply) {
        const QJsonObject answer = QJsonDocument::fromJson(reply).object();
        if (!self)
            return;
        // A reply without "ok", or one that is no JSON object, reads as false here and ends in the
        // warning.
        if (answer.value(QLatin1String("ok")).toBool())
            self->m_state->setText(tr("Commands that name no robot now go to robot \"%1\"").arg(name));
        else
            QMessageBox::warning(self, tr("Not the default robot"), answer.value(QLatin1String("error")).toString());
    });
    // The client number was taken for this one request and is given back once it has been handed
    // over.
    dispatcher->clientGone(client);
    showDefault();
}

// Called once for each robot, by the constructor or when it is added; a second call would double
// the connections. They end by themselves when the robot or this window is destroyed.
void RobotsWindow::follow(RobotStation *robot)
{
    // The row is found at each signal because removals move it: a robot in row 3 is in row 2 once
    // the robot in row 1 is gone. A captured row number would then refresh the wrong robot.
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
        // A running timer is not started again. Restarting it would let steady presses put the
        // refresh off without end; this way it comes one interval after the first of them.
        if (!m_heldLater->isActive())
            m_heldLater->start();
    });
    connect(robot, &RobotStation::modelChanged, this, rowChanged);
    connect(robot, &RobotStation::chosenPortChanged, this, rowChanged);
    connect(robot->player(), &MotionPlayer::started, this, rowChanged);
    connect(robot->player(), &MotionPlayer::ended, this, rowChanged);
}

// Fills the whole table from the fleet's present list, then restores the selection and the widths.
void RobotsWindow::showRows()
{
    const QList<RobotStation *> robots = m_fleet.robots();
    // Goes by the selected row's number in the list as it is now. If B leaves A, B, C while row 1
    // is selected, row 1 means C and C becomes the selection. A row past the end gives null, and
    // the first robot is selected below.
    RobotStation *selected = selectedRobot();
    // Columns sized to their contents are sized again at every cell set: once, after
    // all the rows, not once a cell (tens of milliseconds with thirty robots).
    holdSizes();
    // Rows past the new count go with their items and buttons; the rest keep their buttons, which
    // fillRow uses again.
    m_table->setRowCount(int(robots.size()));
    for (int row = 0; row < robots.size(); ++row)
        fillRow(row);
    sizeToContents();
    selectRobot(selected ? selected : robots.value(0));
    showUnbound();
}

// To be followed by sizeToContents() once the cells are set: until then the headers do not follow
// the contents.
void RobotsWindow::holdSizes()
{
    // A row's height follows its wrapped inputs: sized again at every cell set too.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

// Ends what holdSizes() began: the cells set in between are measured here, together.
void RobotsWindow::sizeToContents()
{
    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(InputsColumn, QHeaderView::Stretch);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

void RobotsWindow::showUnbound()
{
    const QList<RobotStation *> robots = m_fleet.robots();
    // With one robot every pad drives it; with several an unbound pad drives nothing.
    QStringList unbound;
    // With one robot the list stays empty, whatever the pads' bindings, and the label below is
    // hidden.
    if (robots.size() > 1) {
        for (const GamepadRouter::Pad &pad : GamepadRouter::of(m_fleet)->pads()) {
            if (pad.boundTo.isEmpty())
                unbound << pad.name;
        }
    }
    m_unbound->setText(unbound.isEmpty() ? QString()
                                         : QCoreApplication::translate("RobotsWindow", "Not bound, so driving no robot: %1. Select a robot and "
                                                          "press Bind Pad, then a button on the pad.")
                                               .arg(unbound.join(QLatin1String(", "))));
    m_unbound->setVisible(!unbound.isEmpty());
    // Run even when no pad is unbound, because showRows and the robotAdded handler rely on this
    // method for their widths. The window comes first: the button columns and the inputs then
    // share out the room it has been given.
    fitWidth();
    fitButtonColumns();
}

// Writes the name of the button a robot holds into its Held cell, leaving the rest of the row as
// it is. A row without a robot or without a Held item is passed over.
void RobotsWindow::showHeld(int row)
{
    RobotStation *robot = m_fleet.robots().value(row);
    QTableWidgetItem *item = m_table->item(row, HeldColumn);
    if (!robot || !item)
        return;
    // A negative number means that no button is held, which shows as an empty cell.
    const int held = robot->hold().heldButton();
    const QString name = held >= 0 ? QString(ButtonNames::name(held)) : QString();
    if (item->text() != name) {
        // The old value is put back instead of a plain false: fillRow calls this with m_showing
        // already true and goes on setting cells afterwards.
        const bool showing = std::exchange(m_showing, true);
        item->setText(name);
        m_showing = showing;
    }
}

// For a change in one robot. Unlike showRows it leaves the unbound label and the window's width
// alone.
void RobotsWindow::showRow(int row)
{
    // As showRows does: the columns and rows sized to their contents once, not at each cell.
    holdSizes();
    fillRow(row);
    sizeToContents();
    fitButtonColumns();
}

// Sets the cells of one row from its robot. Text items are made new each time and the table
// deletes those they replace, while the two buttons stay and are set up again. The callers hold
// the sizes around it. A row with no robot is left as it is.
void RobotsWindow::fillRow(int row)
{
    RobotStation *robot = m_fleet.robots().value(row);
    if (!robot)
        return;
    // Setting an item sends cellChanged, and for the name column nameEdited would take that for a
    // rename. Set after the early return above, so the flag cannot be left on by it.
    m_showing = true;
    const bool first = robot == m_fleet.robot();
    auto *name = new QTableWidgetItem(robot->name());
    if (first) {
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        name->setToolTip(QCoreApplication::translate("RobotsWindow", "The first robot: the settings file's"));
    }
    m_table->setItem(row, NameColumn, name);

    // Null for a row that has just been made; otherwise the button from an earlier filling, kept
    // with its style sheet.
    auto *colour = qobject_cast<QPushButton *>(m_table->cellWidget(row, ColourColumn));
    if (!colour) {
        colour = new QPushButton(m_table);
        colour->setObjectName(QStringLiteral("RobotColourPB"));
        colour->setAutoDefault(false);
        m_table->setCellWidget(row, ColourColumn, colour);
    }
    // The button belongs to the row, and the row may have passed to another robot. Without this
    // each filling would add one more click handler, and a click would open the colour dialog once
    // for each of them.
    colour->disconnect(this);
    colour->setText(robot->colour());
    // Screen readers: the cell and its button say whose colour it is.
    colour->setAccessibleName(tr("Colour of robot %1: %2").arg(robot->name(), robot->colour()));
    spokenCell(row, ColourColumn, colour->accessibleName());
    // A style sheet costs a restyle of the button, some milliseconds: a row shown again
    // (every row, as each robot of a script's burst is added) keeps the one it has.
    const QString style = QStringLiteral("background:%1;color:white").arg(robot->colour());
    if (colour->styleSheet() != style)
        colour->setStyleSheet(style);
    colour->setEnabled(!first);
    connect(colour, &QPushButton::clicked, this, [this, robot] { pickColour(robot); });

    // The port in use while connected, otherwise the one chosen for the next connection.
    m_table->setItem(row, PortColumn, cell(robot->isConnected() ? robot->portName() : robot->chosenPort()));
    m_table->setItem(row, ModelColumn,
                     cell(robot->model() == RobotModel::Zak ? QStringLiteral("ROBOZAK-I") : QStringLiteral("ROBOXERO")));
    // Three states: a filled circle with a word for connected, a hollow one with a word for
    // connecting, and a hollow one alone for neither. The words and shapes tell them apart without
    // the colour, which is the same grey for the last two.
    QTableWidgetItem *light =
        cell(robot->isConnected() ? QStringLiteral("\u25cf ") + QCoreApplication::translate("RobotsWindow", "connected")
                 : robot->isConnecting()
                 ? QStringLiteral("\u25cb ") + QCoreApplication::translate("RobotsWindow", "connecting")
                 : QStringLiteral("\u25cb"));
    light->setForeground(robot->isConnected() ? QColor(0x2e, 0x7d, 0x32) : QColor(0x75, 0x75, 0x75));
    m_table->setItem(row, ConnectedColumn, light);
    // An empty item first: showHeld fills in an item that is there and makes none.
    m_table->setItem(row, HeldColumn, cell(QString()));
    showHeld(row);
    m_table->setItem(row, MotionColumn, cell(robot->player()->name()));

    QStringList inputs;
    if (Window1::ForRobot(robot))
        inputs << QCoreApplication::translate("RobotsWindow", "its window's mouse and keys");
    const GamepadRouter *pads = GamepadRouter::of(m_fleet);
    for (const GamepadRouter::Pad &pad : pads->pads()) {
        // What the pad drives, not what it is bound to: with a single robot an unbound pad drives
        // it and is listed here.
        if (pad.drives == robot->name())
            inputs << pad.name;
    }
    // Only a core already there: a view never makes one, least of all as the fleet ends.
    ControlCore *core = ControlCore::find(m_fleet);
    if (const RemoteService *remote = core ? RemoteHost::of(*core)->loaded() : nullptr) {
        int phones = 0;
        // The comparison counts as 1 or 0: of three devices, two of them on this robot, the sum is
        // 2 and the cell says "2 phones".
        for (const RemoteService::Device &device : remote->devices())
            phones += device.robot == robot->name();
        if (phones > 0)
            inputs << (phones == 1 ? QCoreApplication::translate("RobotsWindow", "a phone") : QCoreApplication::translate("RobotsWindow", "%1 phones").arg(phones));
    }
    m_table->setItem(row, InputsColumn, cell(inputs.join(QLatin1String("; "))));

    auto *identify = qobject_cast<QPushButton *>(m_table->cellWidget(row, IdentifyColumn));
    if (!identify) {
        identify = new QPushButton(QCoreApplication::translate("RobotsWindow", "Identify"), m_table);
        identify->setObjectName(QStringLiteral("IdentifyPB"));
        identify->setAutoDefault(false);
        m_table->setCellWidget(row, IdentifyColumn, identify);
    }
    // As for the colour button: the click of an earlier filling must go, or one press would
    // identify the row's former robot too.
    identify->disconnect(this);
    identify->setAccessibleName(tr("Identify robot %1").arg(robot->name()));
    spokenCell(row, IdentifyColumn, identify->accessibleName());
    connect(identify, &QPushButton::clicked, this, [this, robot] { m_fleet.identify(robot); });
    m_showing = false;
}

// A cell that holds a button has no item of its own, so one without text is put there to carry the
// name for screen readers. Setting it counts as a cell change, so it is called while m_showing is
// true.
void RobotsWindow::spokenCell(int row, int column, const QString &name)
{
    QTableWidgetItem *item = m_table->item(row, column);
    if (!item) {
        item = cell(QString());
        m_table->setItem(row, column, item);
    }
    item->setData(Qt::AccessibleTextRole, name);
}

void RobotsWindow::fitButtonColumns()
{
    // Sizing to contents ignores the buttons in the cells: their columns are as wide
    // as the buttons want at the font in use, whatever its size.
    for (int column : {int(ColourColumn), int(IdentifyColumn)}) {
        // The heading's own width is the least a column gets, even with no rows. Each button then
        // asks for its size hint, plus 2 pixels where the table draws its grid.
        int width = m_table->horizontalHeader()->sectionSizeHint(column);
        for (int row = 0; row < m_table->rowCount(); ++row) {
            if (QWidget *w = m_table->cellWidget(row, column))
                width = qMax(width, w->sizeHint().width() + 2 * m_table->showGrid());
        }
        m_table->horizontalHeader()->resizeSection(column, width);
    }
    // The inputs take the room left and wrap by words in it; where that is less than
    // their longest word, the table scrolls rather than cuts.
    QHeaderView *header = m_table->horizontalHeader();
    int others = 0;
    for (int column = 0; column < ColumnCount; ++column)
        others += column == InputsColumn ? 0 : header->sectionSize(column);
    const QFontMetrics metrics = m_table->fontMetrics();
    // Both start at the heading's width. whole becomes the widest cell's text on one line and
    // longestWord its widest single word, each with 12 pixels to spare; fitWidth reckons with the
    // same 12.
    int whole = header->sectionSizeHint(InputsColumn);
    int longestWord = whole;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem *item = m_table->item(row, InputsColumn);
        if (!item)
            continue;
        whole = qMax(whole, metrics.horizontalAdvance(item->text()) + 12);
        for (const QString &word : item->text().split(u' ', Qt::SkipEmptyParts))
            longestWord = qMax(longestWord, metrics.horizontalAdvance(word) + 12);
    }
    // Where the others already need scrolling, wrapping would win nothing.
    const int left = m_table->viewport()->width() - others;
    // With whole 600 and longestWord 120: 400 pixels left ask for 400, and the text wraps; 800
    // left ask for 600, no more than the text needs; 90 left cannot hold the longest word, so the
    // full 600 is asked for and the table scrolls.
    header->resizeSection(InputsColumn, left < longestWord ? whole : qMin(left, whole));
}

bool RobotsWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The table's own room, once the layout has given it: the inputs' column follows it.
    if (watched == m_table->viewport() && event->type() == QEvent::Resize)
        fitButtonColumns();
    // The event is looked at, not taken: the base class's answer lets it go on to the viewport.
    return QWidget::eventFilter(watched, event);
}

// Widens the window, up to the screen's width, until the columns fit on one line. It does not
// narrow a window to its columns, so one the user has made wider stays so.
void RobotsWindow::fitWidth()
{
    // Wide enough for every column's heading and contents: nothing is cut at a large font.
    QHeaderView *header = m_table->horizontalHeader();
    int columns = 0;
    for (int column = 0; column < ColumnCount; ++column) {
        if (column != InputsColumn) {
            // The larger of the two, because a section can at the moment be narrower than its
            // heading wants.
            columns += qMax(header->sectionSize(column), header->sectionSizeHint(column));
            continue;
        }
        // The inputs' wish is their whole text on one line, never the room their column
        // was stretched over: that is the window's width, not what its columns need.
        int wish = header->sectionSizeHint(column);
        for (int row = 0; row < m_table->rowCount(); ++row) {
            if (const QTableWidgetItem *item = m_table->item(row, column))
                wish = qMax(wish, m_table->fontMetrics().horizontalAdvance(item->text()) + 12);
        }
        columns += wish;
    }
    // What the window puts round the columns, from its layout and the table's frame: until
    // the window is first shown the table has not been given its room, so the width of its
    // viewport means nothing.
    const QMargins margins = layout()->contentsMargins();
    int chrome = margins.left() + margins.right() + m_table->frameWidth() * 2;
    if (m_table->verticalScrollBar()->isVisible())
        chrome += m_table->verticalScrollBar()->sizeHint().width();
    const int wanted = columns + chrome;
    // With no screen known there is no upper limit.
    const int room = screen() ? screen()->availableGeometry().width() : wanted;
    // For example, 1400 wanted in a window of 900 on a screen with 1280 available gives 1280, and
    // the table scrolls for the rest. The height is raised to the layout's hint where it is below
    // it and otherwise kept.
    if (wanted > width())
        resize(qMin(wanted, room), qMax(height(), sizeHint().height()));
}

void RobotsWindow::showStopped()
{
    const bool stopped = m_fleet.isStopped();
    m_resume->setEnabled(stopped);
    // The words as shown, in the user's language: resume takes them away.
    const QString words = QCoreApplication::translate("PadHold", PadHold::StoppedWords);
    // The label also carries messages about pads and the default robot. When the fleet is not
    // stopped, just the stop words are cleared, and any other message stays.
    if (stopped || m_state->text() == words)
        m_state->setText(stopped ? words : QString());
    m_state->setStyleSheet(stopped ? QStringLiteral("color:#c62828;font-weight:bold") : QString());
}

void RobotsWindow::showFileProblems()
{
    QStringList problems;
    for (const UserText &problem : m_fleet.robotsFileProblems())
        problems << problem.shown();
    m_fileProblems->setText(problems.join(QLatin1Char('\n')));
    // Hidden when there is nothing to say, so that the empty label takes no room in the layout;
    // the broker's and the unbound pads' labels do the same.
    m_fileProblems->setVisible(!problems.isEmpty());
}

void RobotsWindow::showBroker()
{
    const MqttRoom *room = MqttRoom::of(m_fleet);
    // No room and no problem both come out as empty text, which hides the label.
    const QString problem = room ? room->problemWords().shown() : QString();
    m_broker->setText(problem.isEmpty() ? QString() : QCoreApplication::translate("RobotsWindow", "Broker: %1.").arg(problem));
    m_broker->setVisible(!problem.isEmpty());
}

RobotStation *RobotsWindow::selectedRobot() const
{
    const QList<QTableWidgetItem *> items = m_table->selectedItems();
    // Whole rows are selected, one at a time, so the items share a row and the first is enough.
    // value() gives null where the fleet's list has become shorter than the table.
    return items.isEmpty() ? nullptr : m_fleet.robots().value(items.first()->row());
}

void RobotsWindow::selectRobot(const RobotStation *robot)
{
    // The list holds non-const pointers; the cast is there for the comparison alone and nothing is
    // changed through it. Null, or a robot not in the fleet, gives -1 and the selection stays as
    // it was.
    const int row = m_fleet.robots().indexOf(const_cast<RobotStation *>(robot));
    if (row >= 0)
        m_table->selectRow(row);
}

void RobotsWindow::nameEdited(int row, int column)
{
    // Passes over the cells the code itself is filling and the columns that hold no name.
    if (m_showing || column != NameColumn)
        return;
    RobotStation *robot = m_fleet.robots().value(row);
    QTableWidgetItem *item = m_table->item(row, column);
    if (!robot || !item)
        return;
    const UserText error = m_fleet.renameRobot(robot, item->text());
    if (!error.isEmpty()) {
        QMessageBox::warning(this, QCoreApplication::translate("RobotsWindow", "Name not changed"), error.shown());
        // The cell already shows what was typed, so after a refusal the row is filled again to
        // bring back the robot's real name.
        showRow(row);
    }
}

void RobotsWindow::pickColour(RobotStation *robot)
{
    const QColor chosen = QColorDialog::getColor(QColor(robot->colour()), this, QCoreApplication::translate("RobotsWindow", "Robot colour"));
    // An invalid colour is how the dialog reports Cancel.
    if (!chosen.isValid())
        return;
    if (const UserText error = m_fleet.recolourRobot(robot, chosen.name()); !error.isEmpty())
        QMessageBox::warning(this, QCoreApplication::translate("RobotsWindow", "Colour not changed"), error.shown());
}

void RobotsWindow::RemoveRobotPB_Action()
{
    RobotStation *robot = selectedRobot();
    if (!robot || robot == m_fleet.robot())
        return;
    // Copied before the question: the dialog runs an event loop in which the robot can go by other
    // means. From here on the name is used and not the pointer.
    const QString name = robot->name();
    // The function set for testing answers in place of the dialog. In the dialog Cancel is the
    // default button, so pressing Enter straight away removes nothing.
    const bool sure = confirmRemove()
        ? confirmRemove()(name)
        : QMessageBox::question(this, QCoreApplication::translate("RobotsWindow", "Remove robot %1?").arg(name),
                                QCoreApplication::translate("RobotsWindow", "Robot \"%1\" gets its release, its port "
                                               "closes and it is no longer kept.")
                                    .arg(name),
                                QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel)
            == QMessageBox::Yes;
    if (!sure)
        return;
    if (const UserText error = m_fleet.tryRemoveRobot(name); !error.isEmpty())
        QMessageBox::warning(this, QCoreApplication::translate("RobotsWindow", "Robot not removed"), error.shown());
}
