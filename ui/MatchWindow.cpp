/*
 * Two windows over the fleet's one MatchClock: a control window with the settings and buttons, and
 * a large painted clock. Neither keeps match state of its own. The buttons call the clock, where
 * arm, start, pause and resume answer with an empty string or the reason for refusing, and its
 * changed signal makes both windows read phase, round and time again. A 100 ms timer in each
 * repeats that reading while time is being counted. The helpers at the top turn clock state into
 * words for both, and openOne brings back a window that is already open.
 */
#include "ui/MatchWindow.h"

#include "pad/ButtonNames.h"
#include "robot/MatchClock.h"
#include "robot/RobotFleet.h"
#include "robot/RobotStation.h"
#include "ui/Alert.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A round's clock reads in tenths only in its last ten seconds.
QString clockText(qint64 ms)
{
    // Rounded up, so a second stays on show until it is fully used: 61001 ms gives 62 and reads
    // 1:02.
    const qint64 s = (ms + 999) / 1000;
    // Tenths are cut, not rounded: 9950 ms reads 9.9. Zero is kept out of this branch and reads
    // 0:00.
    if (ms < 10000 && ms > 0)
        return QStringLiteral("%1.%2").arg(ms / 1000).arg((ms % 1000) / 100);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Between and Over lead with the clock's result, so the outcome stays readable after the round. An
// Over match with no result falls back to a plain word.
QString phaseWords(const MatchClock &clock)
{
    switch (clock.phase()) {
    case MatchClock::Phase::Idle: return QObject::tr("no match");
    case MatchClock::Phase::Armed: return QObject::tr("armed: waiting for the start");
    case MatchClock::Phase::Countdown: return QObject::tr("starting");
    case MatchClock::Phase::Running: return QObject::tr("running");
    case MatchClock::Phase::Paused: return QObject::tr("paused by the referee");
    case MatchClock::Phase::Between: return clock.result() + QObject::tr(": the next round starts soon");
    case MatchClock::Phase::Over: return clock.result().isEmpty() ? QObject::tr("over") : clock.result();
    }
    // Each case above returns, so only a value outside those cases gets here.
    return {};
}

// Builds one robot's status, such as "connected, " followed by the name of the button it holds.
QString robotWords(const MatchClock &clock, RobotStation *robot)
{
    QString state = robot->isConnected() ? QObject::tr("connected") : QObject::tr("not connected");
    // Standing still replaces the connection words instead of adding to them, so a robot held by
    // the clock reads the same whether it is connected or not.
    if (clock.holdsStill(robot))
        state = QObject::tr("standing still");
    // A negative number means that no button is held, and nothing is added then.
    const int held = robot->hold().heldButton();
    if (held >= 0)
        state += QStringLiteral(", ") + QLatin1String(ButtonNames::name(held));
    return state;
}

// Shows the window of type W that belongs to this fleet, building it if there is none. The static
// map sits inside the template, so each window type has a map of its own.
template <typename W>
W *openOne(RobotFleet &fleet)
{
    static QHash<RobotFleet *, QPointer<W>> all;
    // A reference into the map, so the assignment below also records the new window. Closing
    // deletes the window, the QPointer turns null, and the next call builds a fresh one.
    QPointer<W> &window = all[&fleet];
    if (!window) {
        window = new W(fleet);
        window->setAttribute(Qt::WA_DeleteOnClose);
        // The window holds the fleet by reference, so it closes when the fleet is destroyed.
        QObject::connect(&fleet, &QObject::destroyed, window, &QWidget::close);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace

MatchWindow *MatchWindow::open(RobotFleet &fleet)
{
    return openOne<MatchWindow>(fleet);
}

MatchWindow::MatchWindow(RobotFleet &fleet, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_fleet(fleet)
    , m_clock(MatchClock::of(fleet))
    , m_robots(new QListWidget(this))
    , m_seconds(new QSpinBox(this))
    , m_countdown(new QSpinBox(this))
    , m_rounds(new QSpinBox(this))
    , m_between(new QSpinBox(this))
    , m_arm(new QPushButton(tr("Arm"), this))
    , m_start(new QPushButton(tr("Start"), this))
    , m_pause(new QPushButton(tr("Pause"), this))
    , m_abort(new QPushButton(tr("Abort"), this))
    , m_clockView(new QPushButton(tr("Clock View"), this))
    , m_state(new QLabel(this))
    , m_tick(new QTimer(this))
{
    setObjectName(QStringLiteral("MatchWindow"));
    setWindowTitle(tr("Match"));
    m_robots->setObjectName(QStringLiteral("MatchRobots"));
    m_robots->setAccessibleName(tr("Robots in the match"));
    // The boxes work in whole seconds while the clock's limits are in milliseconds, hence the
    // division here and the multiplication in arm().
    m_seconds->setRange(1, MatchClock::MaxRoundMs / 1000);
    m_seconds->setValue(120);
    m_seconds->setSuffix(tr(" s"));
    m_countdown->setRange(0, MatchClock::MaxCountdownMs / 1000);
    m_countdown->setValue(3);
    m_countdown->setSuffix(tr(" s"));
    // No value is set: a spin box starts at 0 and the range lifts it to 1, so one round is the
    // default.
    m_rounds->setRange(1, MatchClock::MaxRounds);
    m_between->setRange(0, MatchClock::MaxBetweenMs / 1000);
    m_between->setValue(10);
    m_between->setSuffix(tr(" s"));
    for (QPushButton *b : {m_arm, m_start, m_pause, m_abort, m_clockView})
        b->setAutoDefault(false);
    m_arm->setObjectName(QStringLiteral("ArmPB"));
    m_start->setObjectName(QStringLiteral("StartPB"));
    m_pause->setObjectName(QStringLiteral("PausePB"));
    m_abort->setObjectName(QStringLiteral("AbortPB"));
    m_abort->setStyleSheet(QStringLiteral("QPushButton{background:#c62828;color:white;font-weight:bold}"
                                          "QPushButton:disabled{background:#bdbdbd;color:#616161}"));
    m_state->setObjectName(QStringLiteral("MatchState"));
    QFont big = m_state->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    m_state->setFont(big);
    m_state->setWordWrap(true);

    auto *form = new QFormLayout;
    form->addRow(tr("Round length:"), m_seconds);
    form->addRow(tr("Countdown:"), m_countdown);
    form->addRow(tr("Rounds:"), m_rounds);
    form->addRow(tr("Pause between rounds:"), m_between);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {m_arm, m_start, m_pause, m_abort})
        buttons->addWidget(b);
    auto *top = new QHBoxLayout;
    auto *robots = new QVBoxLayout;
    robots->addWidget(new QLabel(tr("Robots in the match:"), this));
    robots->addWidget(m_robots);
    top->addLayout(robots, 1);
    top->addLayout(form, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_state);
    layout->addLayout(buttons);
    layout->addWidget(m_clockView, 0, Qt::AlignRight);

    // The list is still empty here, which fillRobots() takes as "all ticked", so each robot starts
    // out in the match.
    fillRobots();
    connect(&fleet, &RobotFleet::robotAdded, this, &MatchWindow::fillRobots);
    connect(&fleet, &RobotFleet::robotRemoved, this, &MatchWindow::fillRobots);
    connect(&fleet, &RobotFleet::robotRenamed, this, &MatchWindow::fillRobots);
    connect(m_arm, &QPushButton::clicked, this, &MatchWindow::arm);
    // Only a refusal is written here. After a successful start the label follows from the clock's
    // changed signal.
    connect(m_start, &QPushButton::clicked, this, [this] {
        if (const QString why = m_clock->start(); !why.isEmpty())
            m_state->setText(why);
    });
    // One button does both jobs, chosen by the phase at the moment of the click. showState() sets
    // its caption by the same test.
    connect(m_pause, &QPushButton::clicked, this, [this] {
        const QString why =
            m_clock->phase() == MatchClock::Phase::Paused ? m_clock->resume() : m_clock->pause();
        if (!why.isEmpty())
            m_state->setText(why);
    });
    connect(m_abort, &QPushButton::clicked, m_clock, &MatchClock::abort);
    connect(m_clockView, &QPushButton::clicked, this, [this] { MatchClockView::open(m_fleet); });
    connect(m_clock, &MatchClock::changed, this, &MatchWindow::showState);
    // A short sound each second of the countdown, a longer one at the start and at time-up.
    connect(m_clock, &MatchClock::countdownSecond, this, [] { Alert::beep(); });
    connect(m_clock, &MatchClock::started, this, [] { Alert::beep(); });
    connect(m_clock, &MatchClock::timeUp, this, [] { Alert::beep(); });
    // The time left moves only while a phase counts down.
    m_tick->setInterval(100);
    connect(m_tick, &QTimer::timeout, this, &MatchWindow::showState);
    // A match may already be under way when the window opens, so the label, the buttons and the
    // timer are set from the clock now and not at its next change.
    showState();
}

// Rebuilds the list from the fleet. The items are thrown away, so the ticks are collected by name
// first and put back on the new items.
void MatchWindow::fillRobots()
{
    QStringList ticked;
    for (int i = 0; i < m_robots->count(); ++i) {
        if (m_robots->item(i)->checkState() == Qt::Checked)
            ticked << m_robots->item(i)->text();
    }
    // Decides what a newcomer gets. With 3 of 3 ticked a fourth robot is ticked too; with 2 of 3
    // ticked it comes in unticked, as its name is not among those collected. This must be worked
    // out before the list is cleared.
    const bool all = m_robots->count() == 0 || int(ticked.size()) == m_robots->count();
    m_robots->clear();
    for (RobotStation *robot : m_fleet.robots()) {
        auto *item = new QListWidgetItem(robot->name(), m_robots);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(all || ticked.contains(robot->name()) ? Qt::Checked : Qt::Unchecked);
        if (!robot->colour().isEmpty())
            item->setForeground(QColor(robot->colour()));
    }
}

// Turns the form into a Setup and hands it to the clock. A refusal goes to the state label.
void MatchWindow::arm()
{
    MatchClock::Setup setup;
    setup.roundMs = m_seconds->value() * 1000;
    setup.countdownMs = m_countdown->value() * 1000;
    setup.rounds = m_rounds->value();
    setup.betweenMs = m_between->value() * 1000;
    QStringList ticked;
    for (int i = 0; i < m_robots->count(); ++i) {
        if (m_robots->item(i)->checkState() == Qt::Checked)
            ticked << m_robots->item(i)->text();
    }
    // With nothing ticked the clock is not asked at all, so whatever it was set to before stays.
    if (ticked.isEmpty()) {
        m_state->setText(tr("Tick the robots that play."));
        return;
    }
    // Names are passed on only for a partial choice, as with 3 of 4 ticked. With all ticked,
    // setup.robots stays as Setup creates it.
    if (int(ticked.size()) < m_robots->count())
        setup.robots = ticked;
    if (const QString why = m_clock->arm(setup); !why.isEmpty())
        m_state->setText(why);
}

// Brings the whole window in line with the clock: timer, label, settings and enabled buttons. It
// runs on each change and each tick, so it has to stay cheap and must not call anything that
// changes the clock.
void MatchWindow::showState()
{
    const MatchClock::Phase phase = m_clock->phase();
    // Calling start() on a running timer would begin its interval again, so it is called only when
    // the timer is stopped.
    if (m_clock->isCounting() && !m_tick->isActive())
        m_tick->start();
    else if (!m_clock->isCounting())
        m_tick->stop();
    QString words = phaseWords(*m_clock);
    // Gives, for example, "Round 2 of 3: running, 1:05 left". The phase words and the time go in
    // through a single arg() call, so a percent sign with a digit in the result text is not taken
    // for a placeholder. Idle and Over show the phase words alone.
    if (phase != MatchClock::Phase::Idle && phase != MatchClock::Phase::Over)
        words = tr("Round %1 of %2: %3, %4 left")
                    .arg(m_clock->round())
                    .arg(m_clock->setup().rounds)
                    .arg(words, clockText(m_clock->msLeft()));
    m_state->setText(words);
    // A match armed by a script shows its own settings.
    if (phase != MatchClock::Phase::Idle) {
        // Whole seconds only: a countdown of 2500 ms shows as 2.
        const MatchClock::Setup &setup = m_clock->setup();
        m_seconds->setValue(setup.roundMs / 1000);
        m_countdown->setValue(setup.countdownMs / 1000);
        m_rounds->setValue(setup.rounds);
        m_between->setValue(setup.betweenMs / 1000);
    }
    // True from arming until the match is over or the clock is idle again. Armed is the one phase
    // inside it that still allows changes: the settings stay open and Arm can be pressed again.
    // From the countdown on they are locked.
    const bool under = phase != MatchClock::Phase::Idle && phase != MatchClock::Phase::Over;
    m_arm->setEnabled(!under || phase == MatchClock::Phase::Armed);
    m_start->setEnabled(phase == MatchClock::Phase::Armed);
    m_pause->setEnabled(phase == MatchClock::Phase::Running || phase == MatchClock::Phase::Countdown
                        || phase == MatchClock::Phase::Paused);
    m_pause->setText(phase == MatchClock::Phase::Paused ? tr("Resume") : tr("Pause"));
    m_abort->setEnabled(under);
    for (QSpinBox *box : {m_seconds, m_countdown, m_rounds, m_between})
        box->setEnabled(!under || phase == MatchClock::Phase::Armed);
    m_robots->setEnabled(!under || phase == MatchClock::Phase::Armed);
}

MatchClockView *MatchClockView::open(RobotFleet &fleet)
{
    return openOne<MatchClockView>(fleet);
}

MatchClockView::MatchClockView(RobotFleet &fleet, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_fleet(fleet)
    , m_clock(MatchClock::of(fleet))
    , m_tick(new QTimer(this))
{
    setObjectName(QStringLiteral("MatchClockView"));
    setWindowTitle(tr("Match clock"));
    setAccessibleName(tr("Match clock"));
    resize(960, 600);
    m_tick->setInterval(100);
    connect(m_tick, &QTimer::timeout, this, [this] { update(); });
    // The timer is needed only while time is counted. The update() after it paints the change
    // itself, which matters most when the timer has just stopped and no tick will follow.
    connect(m_clock, &MatchClock::changed, this, [this] {
        if (m_clock->isCounting())
            m_tick->start();
        else
            m_tick->stop();
        update();
    });
    for (RobotStation *robot : fleet.robots())
        connect(robot, &RobotStation::heldChanged, this, [this] { update(); });
}

// Says in lines of text what paintEvent() draws, using the same helpers. It lists each robot in
// the match, also those for which the painted window has no room.
QString MatchClockView::shownText() const
{
    QStringList lines{clockText(m_clock->msLeft()),
                      tr("Round %1 of %2").arg(m_clock->round()).arg(m_clock->setup().rounds),
                      phaseWords(*m_clock)};
    for (RobotStation *robot : m_fleet.robots()) {
        if (m_clock->includes(robot))
            lines << robot->name() + QStringLiteral(": ") + robotWords(*m_clock, robot);
    }
    return lines.join(QLatin1Char('\n'));
}

// Lays everything out in fractions of the height, with lower limits on the letter sizes. At 600
// pixels the clock's letters are 200 high in a band of 240, and the round line below it gets 60.
void MatchClockView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0x10, 0x10, 0x10));
    const MatchClock::Phase phase = m_clock->phase();
    // Green while running, red when paused or over, and white in the other phases.
    QColor clockColour(Qt::white);
    if (phase == MatchClock::Phase::Running)
        clockColour = QColor(0x66, 0xbb, 0x6a);
    else if (phase == MatchClock::Phase::Over || phase == MatchClock::Phase::Paused)
        clockColour = QColor(0xef, 0x53, 0x50);
    const int h = height();
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(qMax(24, h / 3));
    p.setFont(font);
    p.setPen(clockColour);
    QRect clockRect(0, 0, width(), h * 2 / 5);
    p.drawText(clockRect, Qt::AlignCenter, clockText(m_clock->msLeft()));
    font.setPixelSize(qMax(14, h / 16));
    p.setFont(font);
    // This white pen also serves for the robot rows below; fillRect() takes its own colour and
    // leaves the pen alone.
    p.setPen(Qt::white);
    p.drawText(QRect(0, clockRect.bottom(), width(), h / 10), Qt::AlignCenter,
               tr("Round %1 of %2 \u2014 %3").arg(m_clock->round()).arg(m_clock->setup().rounds).arg(phaseWords(*m_clock)));
    font.setBold(false);
    font.setPixelSize(qMax(12, h / 20));
    p.setFont(font);
    // At a height of 600 the rows start at 239 + 60 + 15 = 314, since bottom() of a 240-pixel
    // rectangle is 239. Each row is 37 high, so seven robots fit.
    int y = clockRect.bottom() + h / 10 + h / 40;
    const int row = qMax(16, h / 16);
    for (RobotStation *robot : m_fleet.robots()) {
        // A row that would cross the lower edge is left out. As y then stays the same, the rows
        // after it are left out too.
        if (!m_clock->includes(robot) || y + row > h)
            continue;
        // A robot with no colour of its own gets a grey square.
        const QColor colour(robot->colour().isEmpty() ? QStringLiteral("#9e9e9e") : robot->colour());
        // The square takes two thirds of the row height and sits a sixth below its top, so it is
        // about centred. The text starts one full row height further right, which leaves a gap.
        p.fillRect(QRect(width() / 8, y + row / 6, row * 2 / 3, row * 2 / 3), colour);
        p.drawText(QRect(width() / 8 + row, y, width() * 3 / 4 - row, row), Qt::AlignVCenter | Qt::AlignLeft,
                   robot->name() + QStringLiteral("   ") + robotWords(*m_clock, robot));
        y += row;
    }
}

void MatchClockView::keyPressEvent(QKeyEvent *event)
{
    // Escape is taken only in full screen, so it can leave that mode but not enter it. Other keys
    // go on to QWidget.
    if (event->key() == Qt::Key_F11 || (event->key() == Qt::Key_Escape && isFullScreen()))
        toggleFullScreen();
    else
        QWidget::keyPressEvent(event);
}

void MatchClockView::mouseDoubleClickEvent(QMouseEvent *)
{
    toggleFullScreen();
}

void MatchClockView::toggleFullScreen()
{
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
}
