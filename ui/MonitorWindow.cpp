/*
 * Shows one robot's traffic as lines of text, with filters, search, copying, saving and a switch
 * for the session log. The lines belong to the robot's RobotTraffic; the window keeps only
 * m_shownUpTo, the serial up to which it has read. A new line starts a short timer, and refresh()
 * then appends what lies past that mark. Changing a filter or the time format goes through
 * rebuild(), which clears the view and reads the record from the start. Copying without a
 * selection and saving read the record through allText(), not the view.
 */
#include "ui/MonitorWindow.h"

#include "robot/RobotSessionLog.h"
#include "robot/RobotStation.h"
#include "robot/RobotTraffic.h"
#include "robot/SessionLogChoices.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One entry for each robot whose monitor was opened. The QPointer turns null when the window is
// deleted, so an old entry does no harm and open() fills it again.
QHash<const RobotStation *, QPointer<MonitorWindow>> &monitors()
{
    static QHash<const RobotStation *, QPointer<MonitorWindow>> all;
    return all;
}

// What a line was sent for, as the robot's record names it; NEUTRAL and STOP ALL are the
// buttons' own captions and read the same in every language.
const char *const sources[] = {QT_TRANSLATE_NOOP("MonitorWindow", "mouse"),  QT_TRANSLATE_NOOP("MonitorWindow", "key"),
                               QT_TRANSLATE_NOOP("MonitorWindow", "pad"),    QT_TRANSLATE_NOOP("MonitorWindow", "client"),
                               QT_TRANSLATE_NOOP("MonitorWindow", "phone"),  QT_TRANSLATE_NOOP("MonitorWindow", "broker"),
                               QT_TRANSLATE_NOOP("MonitorWindow", "motion"), "NEUTRAL",
                               "STOP ALL",                                   QT_TRANSLATE_NOOP("MonitorWindow", "end")};

// Translates a source for display. A word that is not in the table comes back unchanged, so a new
// kind of source still shows up in the lines.
QString causeWords(const QString &source)
{
    for (const char *s : sources) {
        if (source == QLatin1String(s))
            return MonitorWindow::tr(s);
    }
    return source;
}

} // namespace

MonitorWindow *MonitorWindow::open(RobotStation *robot)
{
    // A reference into the map: assigning the new window below also records it.
    QPointer<MonitorWindow> &window = monitors()[robot];
    if (!window) {
        window = new MonitorWindow(robot);
        window->setAttribute(Qt::WA_DeleteOnClose);
        // The robot may go first: its monitor goes with it.
        connect(robot, &QObject::destroyed, window, &QWidget::close);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

MonitorWindow *MonitorWindow::existing(const RobotStation *robot)
{
    // value() adds no entry for an unknown robot; the answer is then null, as it is after the
    // monitor was closed.
    return monitors().value(robot);
}

MonitorWindow::MonitorWindow(RobotStation *robot, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_robot(robot)
    , m_view(new QPlainTextEdit(this))
    , m_direction(new QComboBox(this))
    , m_source(new QComboBox(this))
    , m_clock(new QComboBox(this))
    , m_pause(new QCheckBox(tr("Pause"), this))
    , m_clear(new QPushButton(tr("Clear"), this))
    , m_find(new QLineEdit(this))
    , m_copy(new QPushButton(tr("Copy"), this))
    , m_save(new QPushButton(tr("Save As\u2026"), this))
    , m_log(new QCheckBox(tr("Log to a file"), this))
    , m_state(new QLabel(this))
    , m_refresh(new QTimer(this))
{
    setObjectName(QStringLiteral("MonitorWindow"));
    // Paired with keep(false) in the destructor.
    robot->traffic()->keep(true);
    setWindowTitle(tr("Monitor \u2014 robot %1").arg(robot->name()));
    resize(760, 460);

    m_view->setObjectName(QStringLiteral("MonitorView"));
    m_view->setReadOnly(true);
    m_view->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Past this number of lines the view drops its oldest. Copying without a selection and saving
    // are not bound by it, as they read the robot's record.
    m_view->setMaximumBlockCount(ViewLines);
    m_view->setAccessibleName(tr("Traffic"));

    m_direction->setObjectName(QStringLiteral("MonitorDirection"));
    // The order matters: passes() compares the index with FromRobot and ToRobot, and the first
    // entry filters nothing.
    m_direction->addItems({tr("Both ways"), tr("From the robot"), tr("To the robot")});
    m_direction->setAccessibleName(tr("Direction"));
    m_source->setObjectName(QStringLiteral("MonitorSource"));
    // Empty data stands for "no source filter" in passes(). The entries below show a translated
    // caption but carry the untranslated word, because that is what a line's source is compared
    // with.
    m_source->addItem(tr("Every source"), QString());
    for (const char *s : sources)
        m_source->addItem(tr(s), QLatin1String(s));
    m_source->setAccessibleName(tr("Source"));
    m_clock->setObjectName(QStringLiteral("MonitorClock"));
    // format() takes index 1 as the wall clock, so the order must stay.
    m_clock->addItems({tr("Since connect"), tr("Wall clock")});
    m_clock->setAccessibleName(tr("Time"));
    m_pause->setObjectName(QStringLiteral("MonitorPause"));
    m_clear->setObjectName(QStringLiteral("MonitorClear"));
    m_find->setObjectName(QStringLiteral("MonitorFind"));
    m_find->setPlaceholderText(tr("Find (Enter)"));
    m_find->setAccessibleName(tr("Find"));
    m_copy->setObjectName(QStringLiteral("MonitorCopy"));
    m_save->setObjectName(QStringLiteral("MonitorSave"));
    m_log->setObjectName(QStringLiteral("MonitorLog"));
    m_state->setObjectName(QStringLiteral("MonitorState"));
    m_state->setWordWrap(true);

    auto *filters = new QHBoxLayout;
    filters->addWidget(m_direction);
    filters->addWidget(m_source);
    filters->addWidget(m_clock);
    filters->addWidget(m_pause);
    filters->addStretch(1);
    filters->addWidget(m_find, 2);
    auto *actions = new QHBoxLayout;
    actions->addWidget(m_clear);
    actions->addWidget(m_copy);
    actions->addWidget(m_save);
    actions->addStretch(1);
    actions->addWidget(m_log);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_state);
    layout->addLayout(actions);

    m_refresh->setInterval(RefreshMs);
    // Single shot, so the timer runs only after a line has come in and a silent robot causes no
    // work.
    m_refresh->setSingleShot(true);
    connect(m_refresh, &QTimer::timeout, this, &MonitorWindow::refresh);
    // A hint only: the view reads what is new at its own pace, at most every RefreshMs.
    connect(robot->traffic(), &RobotTraffic::lineAppended, this, [this] {
        // A running timer is left alone. Restarting it for each line would put the refresh off for
        // as long as lines keep coming quickly.
        if (!m_refresh->isActive() && !m_pause->isChecked())
            m_refresh->start();
    });
    connect(robot, &RobotStation::connectionStateChanged, this, [this, robot] {
        setWindowTitle(tr("Monitor \u2014 robot %1").arg(robot->name()));
    });
    // Lines already in the view are plain text and cannot be filtered or given another time, so
    // any such change builds the view anew.
    for (QComboBox *box : {m_direction, m_source, m_clock})
        connect(box, &QComboBox::currentIndexChanged, this, &MonitorWindow::rebuild);
    // While paused m_shownUpTo stays where it was, so the refresh on going on picks up all the
    // lines that came in between and are still in the record.
    connect(m_pause, &QCheckBox::toggled, this, [this](bool paused) {
        if (!paused)
            refresh();
        showLogState();
    });
    // Clears the robot's record and not just the view, so the lines are gone for copying and
    // saving too.
    connect(m_clear, &QPushButton::clicked, this, [this] {
        if (m_robot)
            m_robot->traffic()->clear();
        m_droppedSeen = 0;
        rebuild();
    });
    connect(m_find, &QLineEdit::returnPressed, this, &MonitorWindow::find);
    connect(m_copy, &QPushButton::clicked, this, &MonitorWindow::copyAll);
    connect(m_save, &QPushButton::clicked, this, &MonitorWindow::saveAs);
    // Set before the connection below, so that opening the window does not count as the user
    // choosing to log.
    m_log->setChecked(robot->sessionLog()->isEnabled());
    connect(m_log, &QCheckBox::toggled, this, &MonitorWindow::chooseLogging);
    connect(robot->sessionLog(), &RobotSessionLog::problemChanged, this, &MonitorWindow::showLogState);
    // Fills the view with what the record already holds and writes the first state line.
    rebuild();
}

MonitorWindow::~MonitorWindow()
{
    if (m_robot)
        m_robot->traffic()->keep(false);
}

bool MonitorWindow::isPaused() const
{
    return m_pause->isChecked();
}

// Both filters must agree. A chosen source also hides received lines, since only sent ones are
// matched by source.
bool MonitorWindow::passes(const TrafficLine &line) const
{
    const int direction = m_direction->currentIndex();
    if (direction == FromRobot && line.direction != TrafficLine::Received)
        return false;
    if (direction == ToRobot && line.direction != TrafficLine::Sent)
        return false;
    const QString source = m_source->currentData().toString();
    if (!source.isEmpty() && (line.direction != TrafficLine::Sent || line.source != source))
        return false;
    return true;
}

// One line of the view, also used for copying and saving. Fixed widths keep the columns in line in
// the fixed-width font.
QString MonitorWindow::format(const TrafficLine &line) const
{
    QString time;
    // Seconds since the connection are padded to ten places: 12345 ms gives "12.345" after four
    // spaces. A negative value means there is no such time, and a dash of the same width stands
    // in.
    if (m_clock->currentIndex() == 1)
        time = QDateTime::fromMSecsSinceEpoch(line.wallMs).toString(QStringLiteral("HH:mm:ss.zzz"));
    else if (line.sinceConnectMs >= 0)
        time = QStringLiteral("%1").arg(line.sinceConnectMs / 1000.0, 10, 'f', 3);
    else
        time = QStringLiteral("%1").arg(QStringLiteral("-"), 10);
    // All the parts go in through one arg() call, so a "%1" inside the received text stays as it
    // is. Bytes longer than the padding are not cut; they push the text to the right.
    if (line.direction == TrafficLine::Received)
        return QStringLiteral("%1  \u25c0 robot   %2 | %3").arg(time, line.hex().leftJustified(36), line.text());
    return QStringLiteral("%1  \u25b6 %2  (%3)").arg(time, line.frameWords().leftJustified(22), causeWords(line.source));
}

// Appends the lines that came since the last call and pass the filters. It does nothing while
// paused, which rebuild() has to work around.
void MonitorWindow::refresh()
{
    if (!m_robot || m_pause->isChecked())
        return;
    const RobotTraffic *traffic = m_robot->traffic();
    QStringList batch;
    const auto &lines = traffic->lines();
    // Only the new lines: they are at the end, in serial order.
    auto it = lines.end();
    // Walks back from the end, so the cost depends on the new lines and not on the size of the
    // record. With the mark at 40 and serials up to 43, it stops at 41 and three lines follow.
    while (it != lines.begin() && std::prev(it)->serial > m_shownUpTo)
        --it;
    for (; it != lines.end(); ++it) {
        if (passes(*it))
            batch << format(*it);
    }
    // The mark moves past filtered lines as well, so they are not tested again at the next
    // refresh; only rebuild() brings them back.
    m_shownUpTo = traffic->nextSerial() - 1;
    // One append for the batch; the view follows the newest line while at the bottom.
    if (!batch.isEmpty())
        m_view->appendPlainText(batch.join(QLatin1Char('\n')));
    // The state line is written again only when the count has changed, not at each refresh.
    if (traffic->dropped() != m_droppedSeen) {
        m_droppedSeen = traffic->dropped();
        showLogState();
    }
}

void MonitorWindow::rebuild()
{
    m_view->clear();
    // Back to 0, so that the lines still in the record count as new again.
    m_shownUpTo = 0;
    // refresh() returns at once while Pause is ticked, so the tick is taken off for this one call.
    // Signals are blocked meanwhile, or the toggled handler would run a refresh and write the
    // state as well. The tick is put back before signals are let through again.
    const bool paused = m_pause->isChecked();
    m_pause->blockSignals(true);
    m_pause->setChecked(false);
    refresh();
    m_pause->setChecked(paused);
    m_pause->blockSignals(false);
    showLogState();
}

// Puts together the line under the view from up to three parts: dropped lines, the pause, and the
// log. It also replaces a message left there by find().
void MonitorWindow::showLogState()
{
    if (!m_robot)
        return;
    QStringList words;
    const qint64 dropped = m_robot->traffic()->dropped();
    // The plural form takes an int, so a larger count is held at INT_MAX.
    if (dropped > 0)
        words << tr("The oldest %n line(s) were dropped: the monitor keeps the last %1 lines or 4 MiB.", nullptr, int(qMin<qint64>(dropped, INT_MAX)))
                     .arg(RobotTraffic::MaxLines);
    if (m_pause->isChecked())
        words << tr("Paused: new lines are kept and shown when you go on.");
    const RobotSessionLog *log = m_robot->sessionLog();
    // A log problem takes the place of the "Logging to" words. Until there is a current file, the
    // folder is named.
    if (!log->problem().isEmpty())
        words << log->problem() + QLatin1Char(' ') + tr("Driving is not affected.");
    else if (log->isEnabled())
        words << tr("Logging to %1.").arg(log->currentFile().isEmpty() ? log->folder() : log->currentFile());
    m_state->setText(words.join(QLatin1Char(' ')));
    // With nothing to say the label is hidden, which leaves its room to the view.
    m_state->setVisible(!words.isEmpty());
}

void MonitorWindow::chooseLogging(bool on)
{
    if (!m_robot)
        return;
    // Where the robot has a SessionLogChoices, the choice goes through it; otherwise the log is
    // switched directly.
    if (SessionLogChoices *choices = SessionLogChoices::of(m_robot))
        choices->setLogged(m_robot, on);
    else
        m_robot->sessionLog()->setEnabled(on);
    showLogState();
}

QString MonitorWindow::shownText() const
{
    return m_view->toPlainText();
}

// Reads the record with the present filters, so it also holds lines that the view has dropped or
// that came during a pause.
QString MonitorWindow::allText() const
{
    QStringList out;
    if (m_robot) {
        for (const TrafficLine &line : m_robot->traffic()->lines()) {
            if (passes(line))
                out << format(line);
        }
    }
    return out.join(QLatin1Char('\n'));
}

void MonitorWindow::copyAll()
{
    // Qt separates the lines of a selection with a paragraph separator, which is turned into a
    // newline below. With no selection, all lines that pass the filters are copied.
    QString selected = m_view->textCursor().selectedText();
    QApplication::clipboard()->setText(selected.isEmpty() ? allText() + QLatin1Char('\n')
                                                          : selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
}

void MonitorWindow::saveAs()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Save the traffic"), QString(), tr("Text (*.txt)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    QString error;
    if (!saveTo(path, &error))
        QMessageBox::warning(this, tr("Not saved"), tr("The traffic could not be saved to %1: %2.").arg(path, error));
}

// QSaveFile replaces the target only at commit(), so a failed save leaves an earlier file as it
// was. The error pointer must not be null, as it is written to on failure.
bool MonitorWindow::saveTo(const QString &path, QString *error) const
{
    QSaveFile file(path);
    const QByteArray text = (allText() + QLatin1Char('\n')).toUtf8();
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return true;
    *error = file.errorString();
    return false;
}

void MonitorWindow::find()
{
    const QString text = m_find->text();
    if (text.isEmpty())
        return;
    // A hit is selected and moves the cursor, so pressing Enter again goes on to the next one.
    // Only the lines in the view are searched.
    if (!m_view->find(text)) {
        // From the top once more.
        QTextCursor top = m_view->textCursor();
        top.movePosition(QTextCursor::Start);
        m_view->setTextCursor(top);
        if (!m_view->find(text)) {
            m_state->setText(tr("\"%1\" is not in the shown lines.").arg(text));
            // showLogState() may have hidden the label, so it has to be shown for the message to
            // be seen.
            m_state->show();
        }
    }
}
