/*
 * Cuts one robot's received bytes into frames and names what each frame asks for. feed appends a
 * read to m_pending, and decode walks over it: at each position it tries the robot's own frame
 * shape, then the other model's, and otherwise reports a broken frame or sets the byte aside in
 * m_junk. An incomplete match stops the walk, and those bytes wait for the next feed or for
 * finish. Events leave through report, which puts any held junk in front, so their order is that
 * of the stream.
 */
#include "tools/robot/FrameDecoder.h"

#include <algorithm>
#include <array>

namespace {

constexpr quint8 xeroHeader = 0x80;
constexpr quint8 xeroFiller = 0x40;
constexpr int buttonCount = 14;

// The bytes at offsets 1 and 2 of a XERO frame. An entry's position in the table is the command
// index.
struct XeroButtons
{
    quint8 byte1;
    quint8 byte2;
};

// By command index. Written out here rather than shared with the app, so that the
// robot catches a slip in the app's encoder instead of repeating it.
constexpr std::array<XeroButtons, buttonCount> xeroCommands{{
    {0x00, 0x10},
    {0x00, 0x40},
    {0x00, 0x20},
    {0x01, 0x00},
    {0x00, 0x01},
    {0x00, 0x02},
    {0x00, 0x08},
    {0x00, 0x04},
    {0x08, 0x00},
    {0x02, 0x00},
    {0x04, 0x00},
    {0x10, 0x00},
    {0x00, 0x03},
    {0x00, 0x0C},
}};

// Indexes 0..11 only: the small centre keys send 0, which a ZAK robot reads as release.
constexpr std::array<quint8, 12> zakCodes{{
    0x05,
    0x06,
    0x07,
    0x08,
    0x0B,
    0x0C,
    0x0D,
    0x0E,
    0x09,
    0x01,
    0x0A,
    0x03,
}};

// MayFit means that every byte so far matches but the frame is not yet whole, so decode has to
// wait for more.
enum Fit { NoFit, MayFit, Fits };

// Converts to unsigned, since a signed char holding 0x80 would not equal xeroHeader. The caller
// keeps i within the view.
quint8 at(QByteArrayView v, qsizetype i)
{
    return quint8(v[i]);
}

// Loose is how a XERO robot frames its own input: header, then seven bytes
// without the top bit; what is inside is judged after. Strict also wants the
// filler, so that a ZAK robot calls something foreign only when it clearly is.
Fit xeroShape(QByteArrayView v, bool strict)
{
    if (v.isEmpty() || at(v, 0) != xeroHeader)
        return NoFit;
    // Bytes past the eighth belong to the next frame and must not decide this one.
    const qsizetype n = std::min<qsizetype>(v.size(), RobotFrameDecoder::xeroFrameSize);
    for (qsizetype i = 1; i < n; ++i) {
        if (at(v, i) & 0x80)
            return NoFit;
        if (strict && i >= 3 && i <= 6 && at(v, i) != xeroFiller)
            return NoFit;
    }
    return v.size() >= RobotFrameDecoder::xeroFrameSize ? Fits : MayFit;
}

// Strict leaves out codes with the top bit: a XERO robot takes those for a header.
Fit zakShape(QByteArrayView v, bool strict)
{
    if (v.isEmpty() || (strict && (at(v, 0) & 0x80)))
        return NoFit;
    // Tests whatever has arrived: 05 05 00 may still fit, while 05 06 is refused without waiting
    // for the rest.
    if ((v.size() > 1 && at(v, 1) != at(v, 0)) || (v.size() > 2 && at(v, 2) != 0) || (v.size() > 3 && at(v, 3) != 0))
        return NoFit;
    return v.size() >= RobotFrameDecoder::zakFrameSize ? Fits : MayFit;
}

// The bytes are copied, because the view points into m_pending, which decode trims afterwards.
RobotEvent badFrame(QByteArrayView bytes, RobotEvent::Problem problem)
{
    RobotEvent e;
    e.kind = RobotEvent::BadFrame;
    e.problem = problem;
    e.bytes = bytes.toByteArray();
    return e;
}

// An index of -1 stands for a release.
RobotEvent command(QByteArrayView bytes, int index)
{
    RobotEvent e;
    e.kind = index < 0 ? RobotEvent::Release : RobotEvent::Button;
    e.index = index;
    e.bytes = bytes.toByteArray();
    return e;
}

} // namespace

QString robotModelName(RobotModel model)
{
    return model == RobotModel::Xero ? QStringLiteral("XERO") : QStringLiteral("ZAK");
}

QString robotButtonLabel(int index)
{
    static const char *const labels[buttonCount] = {
        "\u25B3",
        "\u25EF",
        "\u00D7",
        "\u25A1",
        "\u2191",
        "\u2193",
        "\u2192",
        "\u2190",
        "R1",
        "R2",
        "L1",
        "L2",
        "\u25A1 (small, right)",
        "\u25A1 (small, left)",
    };
    if (index < 0 || index >= buttonCount)
        return QString();
    return QString::fromUtf8(labels[index]);
}

QList<RobotEvent> RobotFrameDecoder::feed(QByteArrayView chunk)
{
    m_pending.append(chunk.data(), chunk.size());
    QList<RobotEvent> out;
    decode(out, false);
    return out;
}

QList<RobotEvent> RobotFrameDecoder::flushJunk()
{
    QList<RobotEvent> out;
    if (!m_junk.isEmpty()) {
        RobotEvent e;
        e.kind = RobotEvent::Junk;
        e.bytes = m_junk;
        out.append(e);
        m_junk.clear();
    }
    return out;
}

// decode goes first, as it can add to the junk: a ZAK robot left with 05 05 turns both bytes into
// junk, and flushJunk then reports them as one event.
QList<RobotEvent> RobotFrameDecoder::finish()
{
    QList<RobotEvent> out;
    decode(out, true);
    out.append(flushJunk());
    return out;
}

void RobotFrameDecoder::report(QList<RobotEvent> &out, RobotEvent event)
{
    out.append(flushJunk());
    out.append(std::move(event));
}

void RobotFrameDecoder::decode(QList<RobotEvent> &out, bool atEnd)
{
    const bool xero = m_model == RobotModel::Xero;
    const int ownSize = xero ? xeroFrameSize : zakFrameSize;
    const int foreignSize = xero ? zakFrameSize : xeroFrameSize;
    qsizetype pos = 0;
    while (pos < m_pending.size()) {
        const QByteArrayView v = QByteArrayView(m_pending).sliced(pos);
        Fit own = xero ? xeroShape(v, false) : zakShape(v, false);
        Fit foreign = xero ? zakShape(v, true) : xeroShape(v, true);
        // No more bytes will come, so an incomplete match counts as none. The loop then cannot
        // stop early, and m_pending ends up empty.
        if (atEnd) {
            own = own == MayFit ? NoFit : own;
            foreign = foreign == MayFit ? NoFit : foreign;
        }
        if (own == Fits) {
            const QByteArrayView frame = v.first(ownSize);
            report(out, xero ? decodeXero(frame) : decodeZak(frame));
            pos += ownSize;
        } else if (own == MayFit || foreign == MayFit) {
            break;
        } else if (foreign == Fits) {
            RobotEvent e;
            e.kind = RobotEvent::Foreign;
            e.bytes = v.first(foreignSize).toByteArray();
            report(out, e);
            pos += foreignSize;
        } else if (xero && at(v, 0) == xeroHeader) {
            // The next top-bit byte (or the end of the stream) came before the frame was whole.
            qsizetype n = 1;
            // Stops in front of a byte with the top bit, which may open the next frame: 80 01 80
            // gives a two-byte cut-short frame, and decoding resumes at the second 80.
            while (n < v.size() && n < xeroFrameSize && !(at(v, n) & 0x80))
                ++n;
            report(out, badFrame(v.first(n), RobotEvent::CutShort));
            pos += n;
        } else {
            // One byte at a time, so that a frame starting at the next byte is still found: in 05
            // 05 05 00 00 the first 05 is junk and the other four bytes are a ZAK frame.
            m_junk.append(v[0]);
            ++pos;
        }
    }
    m_pending.remove(0, pos);
}

RobotEvent RobotFrameDecoder::decodeXero(QByteArrayView frame) const
{
    quint8 sum = 0;
    for (int i = 0; i < xeroFrameSize - 1; ++i)
        sum = quint8(sum + at(frame, i));
    // The low seven bits of the sum of the first seven bytes, so a checksum never looks like a
    // header. For 80 00 10 40 40 40 40 the sum is 0x190, and 0x10 is expected.
    const int expected = sum & 0x7F;
    if (at(frame, 7) != expected) {
        RobotEvent e = badFrame(frame, RobotEvent::Checksum);
        e.expectedChecksum = expected;
        return e;
    }
    for (int i = 3; i <= 6; ++i) {
        if (at(frame, i) != xeroFiller)
            return badFrame(frame, RobotEvent::Filler);
    }
    const quint8 b1 = at(frame, 1);
    const quint8 b2 = at(frame, 2);
    if (b1 == 0 && b2 == 0)
        return command(frame, -1);
    // Both bytes have to match exactly, not bit by bit: 00 03 is entry 12, though its bits are
    // those of entries 4 and 5 together.
    const auto hit = std::find_if(xeroCommands.begin(), xeroCommands.end(),
                                  [&](const XeroButtons &c) { return c.byte1 == b1 && c.byte2 == b2; });
    if (hit == xeroCommands.end())
        return badFrame(frame, RobotEvent::NoSuchCommand);
    return command(frame, int(hit - xeroCommands.begin()));
}

RobotEvent RobotFrameDecoder::decodeZak(QByteArrayView frame) const
{
    const quint8 code = at(frame, 0);
    if (code == 0)
        return command(frame, -1);
    const auto hit = std::find(zakCodes.begin(), zakCodes.end(), code);
    if (hit == zakCodes.end())
        return badFrame(frame, RobotEvent::NoSuchCommand);
    return command(frame, int(hit - zakCodes.begin()));
}
