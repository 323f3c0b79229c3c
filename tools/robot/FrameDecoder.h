#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

enum class RobotModel { Xero, Zak };

QString robotModelName(RobotModel model);

// The label a person knows pad button 0..13 by. The two small centre keys share
// the "□" glyph with the square key, so their labels say which one is meant.
QString robotButtonLabel(int index);

struct RobotEvent
{
    enum Kind { Button, Release, BadFrame, Foreign, Junk };
    enum Problem { NoProblem, Checksum, Filler, NoSuchCommand, CutShort };

    Kind kind = Junk;
    int index = -1; // Button only
    Problem problem = NoProblem; // BadFrame only
    int expectedChecksum = -1; // Problem Checksum only
    QByteArray bytes; // the frame as received, or the bytes skipped
};

// Turns the byte stream one robot receives into frames, however the stream is cut
// into reads. A XERO frame starts with the only byte that has its top bit set; a
// ZAK frame is code, code, 0, 0 and is found by sliding over the stream until that
// pattern appears. A frame shaped for the other model is reported as foreign, so a
// controller set to the wrong robot is obvious. Bytes that fit neither are junk.
class RobotFrameDecoder
{
public:
    explicit RobotFrameDecoder(RobotModel model)
        : m_model(model)
    {
    }

    RobotModel model() const { return m_model; }

    // Junk is held back until the run ends, so one run is one event however it was read.
    QList<RobotEvent> feed(QByteArrayView chunk);
    // The stream has ended or gone quiet: what is held back is reported, a frame
    // still waiting for its tail as cut short. Feeding may go on afterwards.
    QList<RobotEvent> finish();

    static constexpr int xeroFrameSize = 8;
    static constexpr int zakFrameSize = 4;

private:
    QList<RobotEvent> flushJunk();
    void decode(QList<RobotEvent> &out, bool atEnd);
    void report(QList<RobotEvent> &out, RobotEvent event);
    RobotEvent decodeXero(QByteArrayView frame) const;
    RobotEvent decodeZak(QByteArrayView frame) const;

    RobotModel m_model;
    QByteArray m_pending;
    QByteArray m_junk;
};
