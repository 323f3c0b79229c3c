/*
 * Turns the bytes exchanged with a robot into TrafficLine records and announces each through
 * lineAppended(). Received bytes gather in m_partial until a newline, the size limit, a quiet
 * spell or the closing of the line ends them; sent frames become a record at once. Both end in
 * append(), which numbers the record and stores it only while someone has asked for that with
 * keep(true).
 */
#include "robot/RobotTraffic.h"

#include "pad/ButtonNames.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

QString TrafficLine::frameWords() const
{
    if (direction == Received)
        return QStringLiteral("received");
    const QString model = this->model == RobotModel::Xero ? QStringLiteral("XERO") : QStringLiteral("ZAK");
    const QString what = button < 0 ? QStringLiteral("release") : QString(ButtonNames::name(button));
    return QStringLiteral("%1 %2 x%3").arg(model, what).arg(repeats);
}

QString TrafficLine::hex() const
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// One character per byte, so positions match the bytes: 4F 4B 0D gives "OK.".
QString TrafficLine::text() const
{
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes)
        out += (c >= 0x20 && c < 0x7f) ? QChar::fromLatin1(c) : QChar(u'.');
    return out;
}

QByteArray TrafficLine::event(const QString &robot) const
{
    QJsonObject o{{QStringLiteral("robot"), robot}, {QStringLiteral("at"), double(wallMs)}};
    if (direction == Received) {
        o.insert(QStringLiteral("event"), QStringLiteral("received"));
        o.insert(QStringLiteral("hex"), QString::fromLatin1(bytes.toHex()));
        o.insert(QStringLiteral("text"), text());
    } else {
        o.insert(QStringLiteral("event"), QStringLiteral("sent"));
        o.insert(QStringLiteral("button"), button < 0 ? QStringLiteral("release") : QString(ButtonNames::name(button)));
        o.insert(QStringLiteral("model"), model == RobotModel::Zak ? QStringLiteral("zak") : QStringLiteral("xero"));
        o.insert(QStringLiteral("repeats"), repeats);
        o.insert(QStringLiteral("source"), source);
    }
    // Compact JSON has no line breaks, so each event fits on one line.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

RobotTraffic::RobotTraffic(QObject *parent)
    : QObject(parent)
    , m_quiet(new QTimer(this))
{
    m_quiet->setSingleShot(true);
    m_quiet->setInterval(QuietMs);
    connect(m_quiet, &QTimer::timeout, this, &RobotTraffic::flushPartial);
}

// Counts keepers, so each keep(true) needs its own keep(false). When the last one leaves, the swap
// also frees the deque's memory.
void RobotTraffic::keep(bool on)
{
    m_keepers = qMax(0, m_keepers + (on ? 1 : -1));
    if (m_keepers == 0) {
        std::deque<TrafficLine>().swap(m_lines);
        m_bytes = 0;
    }
}

void RobotTraffic::lineOpened(qint64 wallMs)
{
    m_openedAt = wallMs;
}

void RobotTraffic::lineClosed()
{
    // Comes first so that the unfinished tail still gets its time since the connect.
    flushPartial();
    m_openedAt = -1;
}

// "AB\nC" records AB at once and leaves C waiting for more bytes or the timer. Empty lines leave
// no record.
void RobotTraffic::received(const QByteArray &bytes, qint64 wallMs)
{
    if (bytes.isEmpty())
        return;
    // A line spread over several reads keeps the time of its first piece.
    if (m_partial.isEmpty())
        m_partialAt = wallMs;
    qsizetype from = 0;
    while (from < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', from);
        const qsizetype stop = end < 0 ? bytes.size() : end;
        m_partial.append(bytes.constData() + from, stop - from);
        from = end < 0 ? bytes.size() : end + 1;
        // Cuts a stream without newlines into pieces of MaxLineBytes. The remainder is copied
        // first because flushPartial() empties m_partial.
        while (m_partial.size() >= MaxLineBytes) {
            const QByteArray rest = m_partial.mid(MaxLineBytes);
            m_partial.truncate(MaxLineBytes);
            flushPartial();
            m_partial = rest;
            m_partialAt = wallMs;
        }
        if (end >= 0) {
            // Checked on the gathered bytes, so a CR and LF that arrive in separate reads are
            // still taken as one line end.
            if (m_partial.endsWith('\r'))
                m_partial.chop(1);
            flushPartial();
            m_partialAt = wallMs;
        }
    }
    if (m_partial.isEmpty())
        m_quiet->stop();
    else
        m_quiet->start();
}

void RobotTraffic::flushPartial()
{
    m_quiet->stop();
    if (m_partial.isEmpty())
        return;
    TrafficLine line;
    line.direction = TrafficLine::Received;
    line.wallMs = m_partialAt;
    line.bytes = std::exchange(m_partial, {});
    append(std::move(line));
}

void RobotTraffic::sent(int button, RobotModel model, int repeats, const QByteArray &frames, const QString &source,
                        qint64 wallMs)
{
    TrafficLine line;
    line.direction = TrafficLine::Sent;
    line.wallMs = wallMs;
    line.bytes = frames;
    line.button = button;
    line.model = model;
    line.repeats = repeats;
    line.source = source;
    append(std::move(line));
}

void RobotTraffic::append(TrafficLine line)
{
    // Numbered even when nothing is kept, and clear() does not restart the count.
    line.serial = m_nextSerial++;
    // Opened at 10000, a record at 10500 gets 500; a clock set back gives 0 and not a negative
    // time.
    if (m_openedAt >= 0)
        line.sinceConnectMs = qMax<qint64>(0, line.wallMs - m_openedAt);
    if (m_keepers == 0) {
        emit lineAppended(line);
        return;
    }
    m_bytes += line.cost();
    m_lines.push_back(std::move(line));
    // Drops the oldest records until both limits hold, subtracting the same cost() that was added.
    while (!m_lines.empty() && (int(m_lines.size()) > MaxLines || m_bytes > MaxBytes)) {
        m_bytes -= m_lines.front().cost();
        m_lines.pop_front();
        ++m_dropped;
    }
    emit lineAppended(m_lines.back());
}

void RobotTraffic::clear()
{
    m_lines.clear();
    m_bytes = 0;
    m_dropped = 0;
}
