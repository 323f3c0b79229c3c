/*
 * Turns observed line settings into text for the user: one line, plus a warning when the rate
 * differs from the expected one.
 */
#include "tools/robot/ObservedLine.h"

QStringList describeLine(const ObservedLine &line, quint32 expectedRate)
{
    // At rate 0 the other fields say nothing about a controller, so neither they nor a rate
    // warning are shown.
    if (line.rate == 0)
        return {QStringLiteral("line: idle, rate 0 (no controller has set the line up, or it closed and put it back)")};
    QString flow;
    if (line.rtsCts && line.xonXoff)
        flow = QStringLiteral("RTS/CTS and XON/XOFF");
    else if (line.rtsCts)
        flow = QStringLiteral("RTS/CTS");
    else if (line.xonXoff)
        flow = QStringLiteral("XON/XOFF");
    else
        flow = QStringLiteral("none");
    // Rate 19200 with 7, 'E', 1 and rtsCts gives "line: 19200 7E1, flow RTS/CTS".
    QStringList lines{QStringLiteral("line: %1 %2%3%4, flow %5")
                          .arg(line.rate)
                          .arg(line.dataBits)
                          .arg(QLatin1Char(line.parity))
                          .arg(line.stopBits)
                          .arg(flow)};
    if (line.rate != expectedRate)
        lines << QStringLiteral("warning: the controller runs the line at %1 baud, this robot expects %2")
                     .arg(line.rate)
                     .arg(expectedRate);
    return lines;
}
