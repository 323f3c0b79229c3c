/*
 * Runs the window that lists the stored motions, previews the selected one, and plays, records,
 * renames and deletes them. build creates the widgets once, and the small accessors find them
 * again by object name. Signals from the library, the fleet, the players and the recorder lead to
 * the show functions, which refill the widgets from the current state; the button actions ask the
 * library or the players and report through say. Two members keep the order right: m_filling mutes
 * the motion list's signals during a refill, and m_robotWatch exists only once the robot list has
 * been filled.
 */
#include "ui/MotionsWindow.h"

#include "motion/MotionLibrary.h"
#include "motion/MotionRecorder.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "ui/MotionTimeline.h"
#include "ui/Window1.h"

#include <QCoreApplication>
#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

namespace {

// The order of the header labels in build. The name column also carries, under Qt::UserRole, the
// name by which the library knows the motion.
enum Column { NameColumn, LengthColumn, StepsColumn, KeyColumn };

// In tenths, cut rather than rounded, so that 59.96 s never reads "60.0".
QString lengthText(qint64 ms)
{
    const qint64 tenths = ms / 100;
    if (ms < 60'000)
        return QStringLiteral("%1.%2 s").arg(tenths / 10).arg(tenths % 10);
    // Seconds are padded to two digits once minutes stand before them: 83450 ms is 834 tenths and
    // reads "1:23.4", and 3725600 ms reads "1:02:05.6".
    const QString seconds = QStringLiteral("%1.%2").arg((tenths / 10) % 60, 2, 10, QLatin1Char('0')).arg(tenths % 10);
    if (ms < 3'600'000)
        return QStringLiteral("%1:%2").arg(ms / 60'000).arg(seconds);
    return QStringLiteral("%1:%2:%3").arg(ms / 3'600'000).arg((ms / 60'000) % 60, 2, 10, QLatin1Char('0')).arg(seconds);
}

// The parent owns the button, and the object name is what the accessors look for, so it must match
// theirs exactly.
QPushButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace

// The main window is the parent and so deletes this one, while Qt::Window still gives it a frame
// of its own. The library, player, recorder and station of `main` are used without a null check
// and must exist by now; only the fleet may be null.
MotionsWindow::MotionsWindow(Window1 &main)
    : QWidget(&main, Qt::Window)
    , m_main(main)
    , m_library(*main.Motions())
{
    setObjectName(QStringLiteral("MotionsWindow"));
    setWindowTitle(QCoreApplication::translate("MotionsWindow", "Motions"));
    // Comes before the connections and the first fill, since all of them reach widgets that are
    // made here.
    build();
    connect(&m_library, &MotionLibrary::changed, this, &MotionsWindow::showMotions);
    MotionPlayer *player = m_main.Player();
    if (RobotFleet *fleet = m_main.Fleet()) {
        connect(fleet, &RobotFleet::robotAdded, this, &MotionsWindow::showRobots);
        connect(fleet, &RobotFleet::robotRemoved, this, &MotionsWindow::showRobots);
        // A tick follows its robot's new name; a new colour shows at once.
        connect(fleet, &RobotFleet::robotRenamed, this, [this](const QString &from, const QString &to) {
            // Only the stored name changes here; the visible text follows when showRobots next
            // fills the list. Without this, showRobots would look for the tick under the old name
            // and the robot would come back unticked.
            QListWidget *list = RobotList();
            for (int i = 0; i < list->count(); ++i) {
                if (list->item(i)->data(Qt::UserRole).toString() == from)
                    list->item(i)->setData(Qt::UserRole, to);
            }
        });
        connect(fleet, &RobotFleet::robotChanged, this, &MotionsWindow::showRobots);
    }
    connect(player, &MotionPlayer::started, this, &MotionsWindow::showPlayer);
    connect(player, &MotionPlayer::ended, this, [this](const QString &name, MotionPlayer::End how) {
        showPlayer();
        switch (how) {
        case MotionPlayer::End::Finished: say(QCoreApplication::translate("MotionsWindow", "\"%1\" played to its end.").arg(name)); break;
        case MotionPlayer::End::Stopped: say(QCoreApplication::translate("MotionsWindow", "\"%1\" stopped.").arg(name)); break;
        case MotionPlayer::End::Interrupted:
            // The radio buttons have already changed when the switch ends the hold.
            if (m_main.Player()->robot() != m_main.chosenRobot())
                say(QCoreApplication::translate("MotionsWindow", "\"%1\" stopped: the robot was switched.").arg(name));
            else
                say(QCoreApplication::translate("MotionsWindow", "\"%1\" stopped: the pad was used, or the connection ended.").arg(name));
            break;
        case MotionPlayer::End::LineClosed:
            say(QCoreApplication::translate("MotionsWindow", "\"%1\" stopped: not connected.").arg(name), true);
            break;
        }
    });
    // The button follows the recorder, whoever started it. setChecked sends no clicked signal, so
    // this does not press the menu's item again.
    connect(m_main.Recorder(), &MotionRecorder::recordingChanged, this, [this](bool on) {
        RecordPB()->setChecked(on);
        if (on)
            say(QCoreApplication::translate("MotionsWindow", "Recording what the robot receives…"));
    });
    // The window may be made while a recording is already running, and no signal would come for
    // that.
    RecordPB()->setChecked(m_main.Recorder()->isRecording());
    // However it stopped: the menu, a control client, the window closing.
    connect(m_main.Station(), &RobotStation::recordingFinished, this, &MotionsWindow::recordingFinished);
    m_playhead = new QTimer(this);
    // About 30 moves a second. showPlayer starts and stops the timer, so it costs nothing while
    // the window's own player is idle.
    m_playhead->setInterval(33);
    connect(m_playhead, &QTimer::timeout, this, [this] {
        // The position belongs to the motion being played. While another one is selected its
        // timeline gets no playhead, as showSelected has hidden it.
        if (m_main.Player()->name() == selectedName())
            Timeline()->setPlayhead(m_main.Player()->positionMs());
    });
    // Ctrl+R and Ctrl+. work here too.
    addAction(m_main.ToolsRecord());
    addAction(m_main.ToolsStop());
    // The robots are filled before showPlayer, which returns at once as long as showRobots has not
    // made m_robotWatch.
    showMotions();
    showRobots();
    showPlayer();
}

void MotionsWindow::build()
{
    auto *list = new QTreeWidget(this);
    list->setObjectName(QStringLiteral("MotionList"));
    list->setColumnCount(4);
    list->setHeaderLabels(
        {QCoreApplication::translate("MotionsWindow", "Motion"), QCoreApplication::translate("MotionsWindow", "Length"), QCoreApplication::translate("MotionsWindow", "Steps"), QCoreApplication::translate("MotionsWindow", "Key")});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    // Editing begins with the platform's edit key or a click on a row already selected. Activating
    // a row plays it instead, through the connection below.
    list->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    for (const int c : {LengthColumn, StepsColumn, KeyColumn})
        list->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    // This signal and the next can also fire while showMotions refills the list. Both slots check
    // m_filling and return, so half-built rows are neither shown nor taken for a rename.
    connect(list, &QTreeWidget::currentItemChanged, this, &MotionsWindow::showSelected);
    connect(list, &QTreeWidget::itemChanged, this, &MotionsWindow::nameEdited);
    connect(list, &QTreeWidget::itemActivated, this, &MotionsWindow::PlayPB_Action);

    auto *error = new QLabel(this);
    error->setObjectName(QStringLiteral("ErrorText"));
    error->setWordWrap(true);
    error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette red = error->palette();
    red.setColor(QPalette::WindowText, QColor(180, 20, 20));
    error->setPalette(red);
    // showSelected shows it again when the selected motion has an error.
    error->hide();

    auto *timeline = new MotionTimeline(this);
    timeline->setObjectName(QStringLiteral("Timeline"));

    auto *loops = new QSpinBox(this);
    loops->setObjectName(QStringLiteral("LoopSB"));
    // Below 1 reads "forever", as a count of 0 passes would mean nothing.
    loops->setRange(MotionPlayer::Forever, MotionPlayer::MaxLoops);
    // The special text stands in for the lowest value, here MotionPlayer::Forever, so options()
    // can pass the number on without a case of its own.
    loops->setSpecialValueText(QStringLiteral("forever"));
    loops->setSuffix(QStringLiteral(" ×"));
    loops->setValue(1);
    auto *speed = new QDoubleSpinBox(this);
    speed->setObjectName(QStringLiteral("SpeedSB"));
    speed->setRange(MotionPlayer::MinSpeed, MotionPlayer::MaxSpeed);
    speed->setSingleStep(0.25);
    speed->setDecimals(2);
    speed->setSuffix(QStringLiteral("x"));
    speed->setValue(1.0);
    auto *hotkey = new QComboBox(this);
    hotkey->setObjectName(QStringLiteral("HotkeyPM"));
    // Row 0 means no hotkey and row n is Fn, so row 10 below is F10. showSelected and
    // HotkeyPM_Change both count on row 0 being "none".
    hotkey->addItem(QStringLiteral("none"));
    for (int n = 1; n <= 12; ++n)
        hotkey->addItem(QStringLiteral("F%1").arg(n));
    // F10 opens the main window's menus.
    if (auto *rows = qobject_cast<QStandardItemModel *>(hotkey->model()))
        rows->item(10)->setEnabled(false);
    // activated comes only from the user's choice, not from setCurrentIndex, so showSelected can
    // set the row without writing the hotkey back to the library.
    connect(hotkey, &QComboBox::activated, this, &MotionsWindow::HotkeyPM_Change);

    auto *record = button(this, "RecordPB", QCoreApplication::translate("MotionsWindow", "Record"));
    record->setCheckable(true);
    // The menu's item is the one switch: the button only presses it.
    connect(record, &QPushButton::clicked, this, [this](bool on) {
        // The click has already toggled the button, so this undoes it. recordingChanged then sets
        // it when the recorder really starts or stops, and a start that does not happen leaves the
        // button as it was.
        RecordPB()->setChecked(!on);
        m_main.ToolsRecord()->trigger();
    });
    connect(button(this, "PlayPB", QCoreApplication::translate("MotionsWindow", "Play")), &QPushButton::clicked, this, &MotionsWindow::PlayPB_Action);
    connect(button(this, "StopPB", QCoreApplication::translate("MotionsWindow", "Stop")), &QPushButton::clicked, this, &MotionsWindow::StopPB_Action);
    connect(button(this, "RenamePB", QCoreApplication::translate("MotionsWindow", "Rename")), &QPushButton::clicked, this,
            &MotionsWindow::RenamePB_Action);
    connect(button(this, "DeletePB", QCoreApplication::translate("MotionsWindow", "Delete")), &QPushButton::clicked, this,
            &MotionsWindow::DeletePB_Action);
    connect(button(this, "FolderPB", QCoreApplication::translate("MotionsWindow", "Show in folder")), &QPushButton::clicked, this,
            &MotionsWindow::FolderPB_Action);

    // One line of robots beside "Play on", as many as fit, the rest below.
    auto *robotsRow = new QWidget(this);
    robotsRow->setObjectName(QStringLiteral("RobotsRow"));
    auto *robots = new QListWidget(robotsRow);
    robots->setObjectName(QStringLiteral("RobotList"));
    robots->setFlow(QListView::LeftToRight);
    robots->setWrapping(true);
    robots->setResizeMode(QListView::Adjust);
    // The ticks choose the robots, so a selection would only confuse. The height limit below
    // leaves room for about three lines of text; more robots scroll.
    robots->setSelectionMode(QAbstractItemView::NoSelection);
    robots->setMaximumHeight(3 * robots->fontMetrics().height() + 8);
    auto *robotsLayout = new QHBoxLayout(robotsRow);
    robotsLayout->setContentsMargins(0, 0, 0, 0);
    robotsLayout->addWidget(new QLabel(QCoreApplication::translate("MotionsWindow", "Play on"), robotsRow), 0, Qt::AlignTop);
    robotsLayout->addWidget(robots, 1);

    auto *status = new QLabel(this);
    status->setObjectName(QStringLiteral("StatusText"));
    status->setWordWrap(true);

    auto *play = new QHBoxLayout;
    // The accessors already work here, because each button became a child of the window when it
    // was made.
    play->addWidget(PlayPB());
    play->addWidget(StopPB());
    play->addSpacing(12);
    play->addWidget(new QLabel(QCoreApplication::translate("MotionsWindow", "Loop"), this));
    play->addWidget(loops);
    play->addWidget(new QLabel(QCoreApplication::translate("MotionsWindow", "Speed"), this));
    play->addWidget(speed);
    play->addStretch();
    play->addWidget(new QLabel(QCoreApplication::translate("MotionsWindow", "Hotkey"), this));
    play->addWidget(hotkey);
    auto *files = new QHBoxLayout;
    files->addWidget(record);
    files->addStretch();
    files->addWidget(RenamePB());
    files->addWidget(DeletePB());
    files->addWidget(FolderPB());

    auto *layout = new QVBoxLayout(this);
    // Spare height is shared 3 to 2 between the list and the timeline. The error text and the
    // robots' row take no room while hidden.
    layout->addWidget(list, 3);
    layout->addWidget(error);
    layout->addWidget(timeline, 2);
    layout->addWidget(robotsRow);
    layout->addLayout(play);
    layout->addLayout(files);
    layout->addWidget(status);
    resize(600, 460);
}

// This and the accessors below look the widget up by the object name set in build, so they can be
// used only after build has made it. A renamed widget needs the same change here.
QTreeWidget *MotionsWindow::MotionList() const
{
    return control<QTreeWidget>("MotionList");
}
QPushButton *MotionsWindow::PlayPB() const
{
    return control<QPushButton>("PlayPB");
}
QPushButton *MotionsWindow::StopPB() const
{
    return control<QPushButton>("StopPB");
}
QSpinBox *MotionsWindow::LoopSB() const
{
    return control<QSpinBox>("LoopSB");
}
QDoubleSpinBox *MotionsWindow::SpeedSB() const
{
    return control<QDoubleSpinBox>("SpeedSB");
}
QComboBox *MotionsWindow::HotkeyPM() const
{
    return control<QComboBox>("HotkeyPM");
}
QPushButton *MotionsWindow::RecordPB() const
{
    return control<QPushButton>("RecordPB");
}
QPushButton *MotionsWindow::RenamePB() const
{
    return control<QPushButton>("RenamePB");
}
QPushButton *MotionsWindow::DeletePB() const
{
    return control<QPushButton>("DeletePB");
}
QPushButton *MotionsWindow::FolderPB() const
{
    return control<QPushButton>("FolderPB");
}
MotionTimeline *MotionsWindow::Timeline() const
{
    return control<MotionTimeline>("Timeline");
}
QLabel *MotionsWindow::ErrorText() const
{
    return control<QLabel>("ErrorText");
}
QLabel *MotionsWindow::StatusText() const
{
    return control<QLabel>("StatusText");
}
QListWidget *MotionsWindow::RobotList() const
{
    return control<QListWidget>("RobotList");
}

// Filled by position: the loop count first, then the speed.
MotionPlayer::Options MotionsWindow::options() const
{
    return {LoopSB()->value(), SpeedSB()->value()};
}

// Reads the stored name, not the cell's text, which already differs while a finished edit is being
// handled. Empty when no row is current, and callers take that as nothing selected.
QString MotionsWindow::selectedName() const
{
    const QTreeWidgetItem *item = MotionList()->currentItem();
    return item ? item->data(NameColumn, Qt::UserRole).toString() : QString();
}

// The ticks count even while the row is hidden: with a single robot, this is how the window's own
// robot gets chosen.
QStringList MotionsWindow::chosenRobots() const
{
    QStringList names;
    const QListWidget *list = RobotList();
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked)
            names << list->item(i)->data(Qt::UserRole).toString();
    }
    return names;
}

void MotionsWindow::showRobots()
{
    QListWidget *list = RobotList();
    RobotFleet *fleet = m_main.Fleet();
    // Without a fleet the list holds just the window's own robot, so the rest of the code needs no
    // second path.
    const QList<RobotStation *> robots = fleet ? fleet->robots() : QList<RobotStation *>{m_main.Station()};
    // Ticks stay with their robots; a robot new to the list comes unticked, the window's own ticked.
    QStringList ticked = chosenRobots();
    // An empty list means there were no ticks to keep, as on the first fill. A list in which the
    // user unticked everything is not empty and stays unticked. The ticks are read above because
    // clear() below drops them.
    if (list->count() == 0)
        ticked << m_main.Station()->name();
    list->clear();
    // Every connection made below has this object as its context, so deleting it cuts them all at
    // once. Otherwise each refill would add another set, and one signal would call showPlayer
    // several times.
    delete m_robotWatch;
    m_robotWatch = new QObject(this);
    for (RobotStation *robot : robots) {
        auto *item = new QListWidgetItem(robot->name(), list);
        item->setData(Qt::UserRole, robot->name());
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(ticked.contains(robot->name()) ? Qt::Checked : Qt::Unchecked);
        if (!robot->colour().isEmpty())
            item->setForeground(QColor(robot->colour()));
        connect(robot->player(), &MotionPlayer::started, m_robotWatch, [this] { showPlayer(); });
        connect(robot->player(), &MotionPlayer::ended, m_robotWatch, [this] { showPlayer(); });
    }
    // Connected after the loop, because setting up the items sends itemChanged too. A tick matters
    // to showPlayer since it decides which robots the Stop button looks at.
    connect(list, &QListWidget::itemChanged, m_robotWatch, [this] { showPlayer(); });
    // With the window's robot alone, the window looks as it always has.
    control<QWidget>("RobotsRow")->setVisible(robots.size() > 1);
}

// The window's own robot counts even when it is not ticked. The others are looked up by name, and
// one that the fleet does not return is skipped.
bool MotionsWindow::anyPlaying() const
{
    if (m_main.Player()->isPlaying())
        return true;
    RobotFleet *fleet = m_main.Fleet();
    for (const QString &name : chosenRobots()) {
        const RobotStation *robot = fleet ? fleet->robot(name) : nullptr;
        if (robot && robot->player()->isPlaying())
            return true;
    }
    return false;
}

// If no row has the name, the current row stays as it is; showMotions relies on this when the
// motion it wants to keep has gone. A changed row leads on to showSelected through the list's
// signal.
void MotionsWindow::select(const QString &name)
{
    QTreeWidget *list = MotionList();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->data(NameColumn, Qt::UserRole).toString() == name)
            list->setCurrentItem(list->topLevelItem(i));
    }
}

void MotionsWindow::showMotions()
{
    QTreeWidget *list = MotionList();
    // Taken before clear(), which leaves no row to read it from.
    const QString keep = selectedName();
    m_filling = true;
    list->clear();
    for (const MotionLibrary::Entry &e : m_library.entries()) {
        auto *item = new QTreeWidgetItem(list);
        // The library's name is kept apart from the text, so that after an edit nameEdited still
        // knows which motion to rename.
        item->setData(NameColumn, Qt::UserRole, e.name);
        item->setText(NameColumn, e.name);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        // A motion with an error keeps its row, so it can still be selected, renamed or deleted.
        // Its reason is in the tooltip here and in the error text when selected.
        if (e.error.isEmpty()) {
            item->setText(LengthColumn, lengthText(e.motion.lengthMs()));
            item->setText(StepsColumn, QString::number(e.motion.eventCount()));
            item->setText(KeyColumn, e.motion.hotkey);
        } else {
            item->setText(LengthColumn, QStringLiteral("error"));
            item->setToolTip(NameColumn, e.error.shown());
            item->setForeground(LengthColumn, QColor(180, 20, 20));
        }
        for (const int c : {LengthColumn, StepsColumn})
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    // Cleared before the row is chosen, or showSelected would ignore the choice.
    m_filling = false;
    select(keep);
    if (!list->currentItem() && list->topLevelItemCount() > 0)
        list->setCurrentItem(list->topLevelItem(0));
    // Called directly as well: when the list ends up empty no row becomes current, and without
    // this the details of the last motion would stay on show.
    showSelected();
}

void MotionsWindow::showSelected()
{
    if (m_filling)
        return;
    // Null when nothing is selected or the library has no such motion. Everything below then falls
    // back to an empty timeline, no hotkey and disabled buttons.
    const MotionLibrary::Entry *entry = m_library.find(selectedName());
    ErrorText()->setVisible(entry && !entry->error.isEmpty());
    ErrorText()->setText(entry ? entry->error.shown() : QString());
    Timeline()->setMotion(entry ? entry->motion : Motion{});
    // If the selected motion is the one being played, the next tick of the timer brings the
    // playhead back.
    Timeline()->setPlayhead(-1);
    HotkeyPM()->setEnabled(entry != nullptr);
    // findText gives -1 for a text not in the list, which qMax turns into row 0, "none".
    HotkeyPM()->setCurrentIndex(entry ? qMax(0, HotkeyPM()->findText(entry->motion.hotkey)) : 0);
    for (QPushButton *b : {PlayPB(), RenamePB(), DeletePB()})
        b->setEnabled(entry != nullptr);
}

void MotionsWindow::showPlayer()
{
    // Before the list is built, from the constructor's first connections.
    if (!m_robotWatch)
        return;
    // Stop is enabled for any robot that anyPlaying finds, but the playhead and the message below
    // follow the window's own player alone. So Stop can be enabled while the timeline shows no
    // playhead.
    StopPB()->setEnabled(anyPlaying());
    const bool playing = m_main.Player()->isPlaying();
    if (playing) {
        m_playhead->start();
        say(QCoreApplication::translate("MotionsWindow", "Playing \"%1\"…").arg(m_main.Player()->name()));
    } else {
        m_playhead->stop();
        Timeline()->setPlayhead(-1);
    }
}

void MotionsWindow::say(const QString &text, bool problem)
{
    QLabel *status = StatusText();
    // Begins from the window's own palette each time, so the red of an earlier problem does not
    // stay on the next message.
    QPalette p = palette();
    if (problem)
        p.setColor(QPalette::WindowText, QColor(180, 20, 20));
    status->setPalette(p);
    status->setText(text);
}

void MotionsWindow::PlayPB_Action()
{
    const QString name = selectedName();
    if (name.isEmpty())
        return;
    // Three cases: no tick is an error; the window's robot alone, or no fleet, goes through the
    // main window; any other choice, even a single other robot, goes to the fleet. An empty text
    // afterwards means that the play was accepted.
    const QStringList robots = chosenRobots();
    QString error;
    if (robots.isEmpty())
        error = QCoreApplication::translate("MotionsWindow", "no robot is ticked to play on");
    else if (robots == QStringList{m_main.Station()->name()} || !m_main.Fleet())
        error = m_main.playMotion(name, options());
    else
        error = m_main.Fleet()->playTogether(robots, name, options()).shown();
    // For the window's own robot, showPlayer gives the message when the player reports its start.
    // Here the robots are named only when there are several.
    if (!error.isEmpty())
        say(QCoreApplication::translate("MotionsWindow", "Cannot play \"%1\": %2").arg(name, error), true);
    else if (robots.size() > 1)
        say(QCoreApplication::translate("MotionsWindow", "Playing \"%1\" on %2…").arg(name, robots.join(QLatin1String(", "))));
}

void MotionsWindow::StopPB_Action()
{
    // A play on several robots stops on all of them, from any one.
    m_main.Player()->stop();
    RobotFleet *fleet = m_main.Fleet();
    for (const QString &name : chosenRobots()) {
        if (RobotStation *robot = fleet ? fleet->robot(name) : nullptr)
            robot->player()->stop();
    }
}

void MotionsWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape stops the motion here as in the main window. A control that has a use for
    // the key (a name being edited, an open list) took it before it came up to here.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        StopPB_Action();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Only opens the editor in the row. The renaming happens in nameEdited, once the edited text is
// committed.
void MotionsWindow::RenamePB_Action()
{
    if (QTreeWidgetItem *item = MotionList()->currentItem())
        MotionList()->editItem(item, NameColumn);
}

void MotionsWindow::nameEdited(QTreeWidgetItem *item, int column)
{
    // itemChanged is sent for every column and also for changes made by code, so only a finished
    // change to a name gets through.
    if (m_filling || column != NameColumn)
        return;
    // Both names are copied out before the rename: when the library reports the change,
    // showMotions clears the list and `item` is deleted. It must not be touched after that call.
    const QString from = item->data(NameColumn, Qt::UserRole).toString();
    const QString to = item->text(NameColumn).trimmed();
    if (to == from)
        return;
    // The list is rebuilt from the folder: the edit itself is no longer needed.
    const UserText error = m_library.rename(from, to);
    if (error.isEmpty()) {
        // The rebuild looked for the old name, found none and fell back to the first row, so the
        // renamed motion is selected here.
        select(to);
        say(QCoreApplication::translate("MotionsWindow", "Renamed \"%1\" to \"%2\".").arg(from, to));
    } else {
        // Fills the list again to put the old name back in place of the refused text.
        showMotions();
        say(QCoreApplication::translate("MotionsWindow", "Cannot rename \"%1\": %2").arg(from, error.shown()), true);
    }
}

void MotionsWindow::DeletePB_Action()
{
    const QString name = selectedName();
    if (name.isEmpty())
        return;
    // Tried without a question, since the user can get the motion back from the trash. An error
    // text of any kind leads on to the question below.
    if (m_library.moveToTrash(name).isEmpty()) {
        say(QCoreApplication::translate("MotionsWindow", "\"%1\" moved to the trash.").arg(name));
        return;
    }
    // No trash here: nothing goes for good without the user's word.
    const auto answer =
        QMessageBox::question(this, QCoreApplication::translate("MotionsWindow", "Delete %1").arg(name),
                              QCoreApplication::translate("MotionsWindow", "\"%1\" cannot be moved to the trash. Delete it for good?").arg(name));
    // Closing the box is not a Yes either, and the motion stays.
    if (answer != QMessageBox::Yes)
        return;
    if (const UserText error = m_library.removeForGood(name); !error.isEmpty())
        say(error.shown(), true);
    else
        say(QCoreApplication::translate("MotionsWindow", "\"%1\" deleted.").arg(name));
}

void MotionsWindow::FolderPB_Action()
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(MotionLibrary::folder())))
        say(QCoreApplication::translate("MotionsWindow", "No file manager opened %1").arg(MotionLibrary::folder()), true);
}

void MotionsWindow::HotkeyPM_Change()
{
    const QString name = selectedName();
    if (name.isEmpty())
        return;
    // Row 0 gives an empty key, which takes the motion's hotkey away; the other rows pass their
    // own text, such as "F5".
    const QString key = HotkeyPM()->currentIndex() > 0 ? HotkeyPM()->currentText() : QString();
    if (const QString error = m_library.setHotkey(name, key); !error.isEmpty())
        say(error, true);
    else
        say(key.isEmpty() ? QCoreApplication::translate("MotionsWindow", "\"%1\" has no hotkey.").arg(name)
                          : QCoreApplication::translate("MotionsWindow", "%1 plays \"%2\" while the main window is active.").arg(key, name));
}

// A name alone is a plain success. An error alone leaves nothing to select, and both together
// select the motion but show the error in red.
void MotionsWindow::recordingFinished(const QString &name, const UserText &error)
{
    // Both when it was kept, but not under the name asked for.
    if (!name.isEmpty())
        select(name);
    if (!error.isEmpty())
        say(error.shown(), true);
    else
        say(QCoreApplication::translate("MotionsWindow", "Recorded \"%1\".").arg(name));
}
