/*
 * Shows the room as a tree of desks with their robots and offers one button that stops it. All
 * state lives in the RoomWatch: its changed() signal runs showRoom(), which redraws the labels and
 * the whole tree from scratch, and the button's click goes straight to stopRoom(). The two public
 * constructors differ only in where the watch gets its connection and how the window learns that
 * the broker is out of reach; both hand over to the private one. offer() ties a menu item to one
 * shared window, made when the item is first chosen.
 */
#include "ui/RoomWindow.h"

#include "broker/MqttRoom.h"
#include "broker/RoomDashboard.h"
#include "broker/RoomWatch.h"

#include <QAction>
#include <QDateTime>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Joins the robot's states in a fixed order. A state with connected true, held "A" and no stopped
// gives "connected, held"; an empty object gives "not connected".
QString robotWords(const QJsonObject &state)
{
    QStringList words;
    words << (state.value(QLatin1String("connected")).toBool() ? RoomWindow::tr("connected")
                                                                : RoomWindow::tr("not connected"));
    const QJsonValue held = state.value(QLatin1String("held"));
    // Held counts as soon as the key carries something other than null, so a button number of 0 is
    // still held. A toBool() here would lose it.
    if (!held.isNull() && !held.isUndefined())
        words << RoomWindow::tr("held");
    if (state.value(QLatin1String("stopped")).toBool())
        words << QStringLiteral("STOP ALL");
    return words.join(RoomWindow::tr(", ", "between a robot's states"));
}

// The broker carries a match's phase and a desk's status as keys: shown in the user's
// words, and a key this version does not know as it came.
QString keyWords(const QString &key)
{
    // The macro only marks the words for translation and leaves the plain keys in the table, so
    // the comparison below is with the untranslated key. A new key needs an entry here to be
    // translated.
    static const char *const known[] = {
        QT_TRANSLATE_NOOP("RoomWindow", "idle"),    QT_TRANSLATE_NOOP("RoomWindow", "armed"),
        QT_TRANSLATE_NOOP("RoomWindow", "countdown"), QT_TRANSLATE_NOOP("RoomWindow", "running"),
        QT_TRANSLATE_NOOP("RoomWindow", "paused"),  QT_TRANSLATE_NOOP("RoomWindow", "between"),
        QT_TRANSLATE_NOOP("RoomWindow", "over"),    QT_TRANSLATE_NOOP("RoomWindow", "online"),
        QT_TRANSLATE_NOOP("RoomWindow", "offline"),
    };
    for (const char *word : known) {
        if (key == QLatin1String(word))
            return RoomWindow::tr(word);
    }
    return key;
}

} // namespace

// The trouble function is kept for the window's life, so it holds the room through a QPointer:
// once the room is gone it answers "not on the broker" instead of reading a dead object.
RoomWindow::RoomWindow(MqttRoom &room, QWidget *parent)
    : RoomWindow(
        new RoomWatch(room),
        [room = QPointer<MqttRoom>(&room)] {
            return room && room->stateName() == QLatin1String("connected") ? QString()
                                                                           : RoomWindow::tr("not on the broker");
        },
        parent)
{
}

// Both lambdas may be called after the dashboard has gone. The stop topic is then empty and the
// trouble text loses its reason, which only the dashboard could give.
RoomWindow::RoomWindow(RoomDashboard &dashboard, QWidget *parent)
    : RoomWindow(
        new RoomWatch(dashboard.client(),
                      [d = QPointer<RoomDashboard>(&dashboard)] { return d ? d->stopTopic() : QString(); }),
        [d = QPointer<RoomDashboard>(&dashboard)] {
            if (!d)
                return RoomWindow::tr("not on the broker");
            return d->isConnected() ? QString() : RoomWindow::tr("not on the broker: %1").arg(d->words());
        },
        parent)
{
    // Set after the private constructor has run, as that one gives the window the plain title.
    setWindowTitle(QString::fromUtf8("ルーム") + QStringLiteral(" — ") + dashboard.shown());
}

// The window takes over the watch, which arrives without a parent. m_trouble has to be set before
// the body runs, because the showRoom() at its end already calls it.
RoomWindow::RoomWindow(RoomWatch *watch, std::function<QString()> trouble, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_watch(watch)
    , m_trouble(std::move(trouble))
{
    m_watch->setParent(this);
    setObjectName(QStringLiteral("RoomWindow"));
    setWindowTitle(QString::fromUtf8("ルーム"));
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("RoomStateLabel"));
    m_state->setWordWrap(true);
    m_match = new QLabel(this);
    m_match->setObjectName(QStringLiteral("RoomMatchLabel"));
    m_desks = new QTreeWidget(this);
    m_desks->setObjectName(QStringLiteral("RoomDesksTree"));
    m_desks->setHeaderLabels({tr("Desk / robot"), tr("State"), tr("Stop")});
    m_desks->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_stop = new QPushButton(tr("Stop the room"), this);
    m_stop->setObjectName(QStringLiteral("RoomStopPB"));
    m_unconfirmed = new QLabel(this);
    m_unconfirmed->setObjectName(QStringLiteral("RoomUnconfirmedLabel"));
    m_unconfirmed->setWordWrap(true);
    m_unconfirmed->setStyleSheet(QStringLiteral("color: red"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_state);
    layout->addWidget(m_match);
    layout->addWidget(m_desks, 1);
    layout->addWidget(m_stop);
    layout->addWidget(m_unconfirmed);
    connect(m_stop, &QPushButton::clicked, m_watch, &RoomWatch::stopRoom);
    connect(m_watch, &RoomWatch::changed, this, &RoomWindow::showRoom);
    resize(520, 420);
    showRoom();
}

void RoomWindow::offer(MqttRoom &room, QWidget *window, QWidget *owner)
{
    QAction *item = window ? window->findChild<QAction *>(QStringLiteral("ToolsRoom")) : nullptr;
    if (!item)
        return;
    // Turns null when the window is destroyed, with its parent for instance, and the next choice
    // of the item then makes a new one. Closing only hides the window, so it is normally shown
    // again as it was.
    static QPointer<RoomWindow> shown;
    QPointer<QWidget> parent(owner ? owner : window);
    QPointer<QAction> it(item);
    const auto enable = [&room, it] {
        if (it)
            it->setEnabled(room.settings().on);
    };
    enable();
    // The item is the context here and the room is the context below, so each connection ends with
    // the object its lambda could not do without.
    QObject::connect(&room, &MqttRoom::changed, item, enable);
    QObject::connect(item, &QAction::triggered, &room, [&room, parent] {
        if (!shown)
            shown = new RoomWindow(room, parent);
        shown->show();
        shown->raise();
        shown->activateWindow();
    });
}

// Rebuilds everything on each change, so items of the tree must not be kept across calls: clear()
// deletes them.
void RoomWindow::showRoom()
{
    const QJsonObject match = m_watch->match();
    m_match->setText(match.isEmpty() ? tr("No match on the broker")
                                     : tr("Match: %1, round %2 of %3")
                                           .arg(keyWords(match.value(QLatin1String("phase")).toString()),
                                                QString::number(match.value(QLatin1String("round")).toInt()),
                                                QString::number(match.value(QLatin1String("rounds")).toInt())));
    const QStringList unconfirmed = m_watch->unconfirmed();
    m_desks->clear();
    const auto &desks = m_watch->desks();
    for (auto it = desks.cbegin(); it != desks.cend(); ++it) {
        auto *desk = new QTreeWidgetItem(m_desks, {it.key(), it->status.isEmpty() ? QStringLiteral("?") : keyWords(it->status)});
        // A stop time means the desk has answered. Without one, a stop that was asked shows "…"
        // until confirmDue(), then "not confirmed"; with no stop asked the column stays empty.
        if (it->stoppedAt > 0)
            desk->setText(2, tr("stopped %1")
                                 .arg(QDateTime::fromMSecsSinceEpoch(it->stoppedAt).toString(QStringLiteral("HH:mm:ss.zzz"))));
        else if (m_watch->stopAsked())
            desk->setText(2, m_watch->confirmDue() ? tr("not confirmed") : QStringLiteral("…"));
        // Red comes before gray: a desk that is offline and has not confirmed the stop is red in
        // all three columns, not just gray in its state.
        if (unconfirmed.contains(it.key())) {
            for (int c = 0; c < 3; ++c)
                desk->setForeground(c, Qt::red);
        } else if (it->status == QLatin1String("offline")) {
            desk->setForeground(1, Qt::gray);
        }
        for (auto r = it->robots.cbegin(); r != it->robots.cend(); ++r)
            new QTreeWidgetItem(desk, {r.key(), robotWords(*r)});
        desk->setExpanded(true);
    }
    QString words = m_watch->stopWords();
    // The unconfirmed desks come first and the watch's own words follow on a new line. With desks
    // A and B open and no words, the label reads "Not confirmed: A, B".
    if (!unconfirmed.isEmpty())
        words = tr("Not confirmed: %1").arg(unconfirmed.join(QLatin1String(", ")))
            + (words.isEmpty() ? QString() : QStringLiteral("\n") + words);
    m_unconfirmed->setText(words);
    const QString trouble = m_trouble();
    m_state->setText(trouble);
    m_state->setVisible(!trouble.isEmpty());
    // The same text decides both: while a reason is shown the stop button is off, and an empty
    // text hides the label and enables it.
    m_stop->setEnabled(trouble.isEmpty());
}
