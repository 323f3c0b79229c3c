#pragma once

#include <QStringList>

// The line settings a controller left on the robot's port, as the kernel reports them.
struct ObservedLine
{
    quint32 rate = 0; // 0: nobody has set the line up (or the controller restored that on close)
    int dataBits = 8;
    char parity = 'N'; // N, E, O, M, S
    int stopBits = 1;
    bool rtsCts = false;
    bool xonXoff = false;

    bool operator==(const ObservedLine &o) const
    {
        return rate == o.rate && dataBits == o.dataBits && parity == o.parity && stopBits == o.stopBits
            && rtsCts == o.rtsCts && xonXoff == o.xonXoff;
    }
    bool operator!=(const ObservedLine &o) const { return !(*this == o); }
};

// "line: 9600 8N1, flow none", and a warning when the rate is not the one the robot expects.
QStringList describeLine(const ObservedLine &line, quint32 expectedRate);
