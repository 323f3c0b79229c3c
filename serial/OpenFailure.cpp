/*
 * Turns a failed open into a reason with its details, and that into the sentence the user or a
 * script reads. The static makers choose the reason: ofNetworkError() from an errno, classify()
 * from what QSerialPort reported, the others from what their caller already knows. text() then
 * picks the words by reason alone. What detail holds differs by reason (a host, a group, a
 * setting, a robot), so a maker and its case in text() must be changed together.
 */
#include "serial/OpenFailure.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <cstring>

namespace {

// Leaves account at its default; the three permission reasons, whose sentences name the account,
// need it set as well.
OpenFailure failure(OpenFailure::Reason reason, const QString &device, const QString &detail = QString())
{
    OpenFailure f;
    f.reason = reason;
    f.device = device;
    f.detail = detail;
    return f;
}

// termios has these rates on Linux; others need a driver that takes any rate.
bool isStandardRate(qint32 rate)
{
    // Decides only the wording in classify(). At 9600 the rate is hardly to blame, so the message
    // speaks of "these line settings"; 250000 is not in the set and is named as "250000 bit/s".
    static const QSet<qint32> standard{50,     75,     110,    134,    150,    200,    300,    600,
                                       1200,   1800,   2400,   4800,   9600,   19200,  38400,  57600,
                                       115200, 230400, 460800, 500000, 576000, 921600, 1000000};
    return standard.contains(rate);
}

} // namespace

bool OpenFailure::isBluetoothPort(const QString &device)
{
    // Anchored at both ends: /dev/rfcomm0 matches, /dev/rfcomm without a number does not.
    static const QRegularExpression rfcomm(QStringLiteral("^/dev/rfcomm[0-9]+$"));
    return rfcomm.match(device).hasMatch();
}

OpenFailure OpenFailure::ofNetworkError(const QString &name, const QString &host, quint16 port, int error)
{
    // Each detail is cut to fit its sentence in text(). A refusal by host "bridge" at port 23
    // gives "bridge port 23", which ends up as "Nothing listens at bridge port 23"; where there is
    // no route or no answer, the host alone is named.
    switch (error) {
    case ECONNREFUSED: return failure(Reason::Refused, name, QStringLiteral("%1 port %2").arg(host).arg(port));
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN:
    case EHOSTDOWN: return failure(Reason::NoRoute, name, host);
    case ETIMEDOUT: return failure(Reason::TimedOut, name, host);
    case ECONNRESET:
    case EPIPE: return failure(Reason::ClosedByBridge, name);
    // strerror(0) would describe a success, which makes no sense after "cannot open".
    case 0: return failure(Reason::Other, name, QStringLiteral("the system gave no reason"));
    // strerror() answers in the locale's encoding, not necessarily in UTF-8.
    default: return failure(Reason::Other, name, QString::fromLocal8Bit(std::strerror(error)));
    }
}

OpenFailure OpenFailure::notListed(const QString &device)
{
    // A path that is gone is told apart from one that exists but is not in the list. An empty path
    // skips the file test and becomes NotListed, which text() words as no port being listed at
    // all.
    if (!device.isEmpty() && !QFileInfo::exists(device))
        return failure(isBluetoothPort(device) ? Reason::BluetoothNotBound : Reason::Missing, device);
    return failure(Reason::NotListed, device);
}

OpenFailure OpenFailure::usedByRobot(const QString &device, const QString &robot)
{
    // The device may be a serial path or a bridge's address: NetworkConnector makes this failure
    // too, when its holder names a robot.
    OpenFailure f = failure(Reason::UsedByRobot, device);
    f.detail = robot;
    return f;
}

OpenFailure OpenFailure::unsupportedSettings(const QString &device, const LineSettings &settings)
{
    // Names the first setting that has no value, in the order rate, data bits, parity, stop bits.
    // The stop bits are blamed without a test of their own, so call this only when some row is not
    // applicable. Row 1 gives "1.5 stop bits", for platforms that lack them; a row outside the
    // list, such as -1, gives "no stop bits".
    QString setting;
    if (settings.rate() <= 0)
        setting = QStringLiteral("no baud rate");
    else if (!settings.dataBits())
        setting = QStringLiteral("no data bits");
    else if (!settings.parity())
        setting = QStringLiteral("no parity");
    else if (settings.stopRow >= 0 && settings.stopRow < LineSettings::stopRows().size())
        setting = LineSettings::stopRows()[settings.stopRow] + QStringLiteral(" stop bits");
    else
        setting = QStringLiteral("no stop bits");
    return failure(Reason::UnsupportedSetting, device, setting);
}

OpenFailure OpenFailure::classify(const QString &device, const LineSettings &settings,
                                  QSerialPort::SerialPortError error, const QString &errorText)
{
    // The device file is asked first, since it can give a more exact cause than the port's error
    // code; None means it had nothing to tell and the error decides.
    const OpenFailure fromFile = fromDeviceFile(device, error);
    if (fromFile.reason != Reason::None)
        return fromFile;
    // Opening a bound rfcomm port calls the module; whatever fails then is the radio link.
    if (isBluetoothPort(device) && error != QSerialPort::UnsupportedOperationError)
        return failure(Reason::BluetoothUnreachable, device, errorText);
    // Comes after the Bluetooth test, so an rfcomm port with this error is reported as an
    // unreachable module, not as a missing device.
    if (error == QSerialPort::DeviceNotFoundError)
        return failure(Reason::Missing, device);
    // The Bluetooth test lets this error pass, so a setting refused on an rfcomm port is still
    // reported as a setting.
    if (error == QSerialPort::UnsupportedOperationError) {
        const QString setting = isStandardRate(settings.rate()) ? QStringLiteral("these line settings")
                                                                : QStringLiteral("%1 bit/s").arg(settings.rate());
        return failure(Reason::UnsupportedSetting, device, setting);
    }
    // "Unknown error" tells the user no more than an empty text, so both get the same plain words.
    const bool saysNothing = errorText.isEmpty() || errorText == QLatin1String("Unknown error");
    return failure(Reason::Other, device, saysNothing ? QStringLiteral("the system gave no reason") : errorText);
}

QString OpenFailure::text(Words words) const
{
    // Scripts read the English; the user's boxes read the desktop's language.
    const auto say = [words](const char *source) {
        // The context must be the one in the QT_TRANSLATE_NOOP marks, or the look-up finds no
        // translation. The marks only make the strings known to Qt's translation tools; the
        // look-up happens here, and the numbered places are filled afterwards, so a translation
        // may reorder them.
        return words == Words::UserLanguage ? QCoreApplication::translate("OpenFailure", source)
                                            : QString::fromUtf8(source);
    };
    // The common beginning, already filled with the device. The endings below start with their own
    // punctuation and count their places from %1 again: their arg() applies to the ending alone,
    // before the two are joined, so a percent sign in the device's name is left as it is.
    const QString cannot = say(QT_TRANSLATE_NOOP("OpenFailure", "Quorvel cannot open %1")).arg(device);
    switch (reason) {
    case Reason::None: return QString();
    case Reason::NotListed:
        // With no device there is no name to put in the other sentence, and the advice differs:
        // plug in an adapter rather than choose again.
        if (device.isEmpty())
            return say(
                QT_TRANSLATE_NOOP("OpenFailure",
                                  "No serial port is listed. Plug in the robot's adapter and press Scan, or start "
                                  "Quorvel with --port and the device's path."));
        return say(QT_TRANSLATE_NOOP("OpenFailure",
                                     "%1 is no longer in the port list. Press Scan and choose the robot's port again."))
            .arg(device);
    case Reason::Missing:
        return cannot
            + say(QT_TRANSLATE_NOOP("OpenFailure",
                                    ": there is no such device. Plug in the robot's adapter (or choose another port), "
                                    "then press Connect again."));
    case Reason::NotSerialDevice:
        return cannot
            + say(QT_TRANSLATE_NOOP("OpenFailure", ": it is %1, not a serial port. Choose the robot's serial port."))
                  .arg(detail);
    // Here detail is the group. arg() fills both places marked %1, the sentence's and the
    // command's, while $USER stays for the user's shell to fill in. Passing both values in one
    // call keeps a percent sign in the first from being taken for a place of the second.
    case Reason::NotInGroup:
        return cannot
            + say(QT_TRANSLATE_NOOP(
                      "OpenFailure",
                      ": permission denied. The port belongs to the group \"%1\", and your account \"%2\" is "
                      "not in it. To join it, type\n\n    sudo usermod -aG %1 $USER\n\nthen log out and log in "
                      "again."))
                  .arg(detail, account);
    // The account comes first in this sentence, but the numbers decide, not the order: %1 is still
    // the group.
    case Reason::GroupNeedsNewLogin:
        return cannot
            + say(QT_TRANSLATE_NOOP(
                      "OpenFailure",
                      ": permission denied. Your account \"%2\" is in the group \"%1\" that the port belongs "
                      "to, but this session started before it joined. Log out and log in again."))
                  .arg(detail, account);
    // Here detail is the owner of the device, not a group.
    case Reason::OwnerOnly:
        return cannot
            + say(QT_TRANSLATE_NOOP(
                      "OpenFailure",
                      ": permission denied. Only its owner, \"%1\", may open it; your account is \"%2\"."))
                  .arg(detail, account);
    case Reason::Busy:
        // With a detail the holder is known and can be named; without one, only the common causes
        // can be listed.
        if (!detail.isEmpty())
            return cannot
                + say(QT_TRANSLATE_NOOP(
                          "OpenFailure",
                          ": it is in use by %1. Close that program or its connection, then press Connect "
                          "again."))
                      .arg(detail);
        return cannot
            + say(QT_TRANSLATE_NOOP(
                "OpenFailure",
                ": another program is using it. ModemManager probes a new adapter for a few seconds "
                "after it is plugged in: wait and press Connect again. On Ubuntu, brltty takes CH340 and "
                "CH341 adapters: remove it with \"sudo apt remove brltty\"."));
    // Stands without the common beginning, because the setting belongs in the middle of the
    // sentence: "cannot open /dev/ttyUSB0 with 250000 bit/s".
    case Reason::UnsupportedSetting:
        return say(QT_TRANSLATE_NOOP(
                       "OpenFailure",
                       "Quorvel cannot open %1 with %2: the port does not take that setting. Choose another "
                       "and press Connect again."))
            .arg(device, detail);
    case Reason::BluetoothNotBound:
        return cannot
            + say(QT_TRANSLATE_NOOP(
                      "OpenFailure",
                      ": the Bluetooth port is not bound to a module. Pair the robot's module, then bind it, "
                      "for example\n\n    sudo rfcomm bind %1 MODULE-ADDRESS\n\nand press Connect again."))
                  .arg(device.mid(int(qstrlen("/dev/rfcomm"))));
    // Cuts the 11 characters of "/dev/rfcomm" off to leave the number that the bind command takes:
    // /dev/rfcomm0 gives "sudo rfcomm bind 0 MODULE-ADDRESS". That holds only for paths
    // isBluetoothPort() accepts.
    case Reason::BluetoothUnreachable:
        // The reason stands in brackets, so an empty detail is replaced to keep them from being
        // empty.
        return cannot
            + say(QT_TRANSLATE_NOOP(
                      "OpenFailure",
                      ": the robot's Bluetooth module does not answer (%1). It is off, out of range, or "
                      "connected to another device: switch it on, bring it closer and press Connect again."))
                  .arg(detail.isEmpty() ? say(QT_TRANSLATE_NOOP("OpenFailure", "no reason given")) : detail);
    // For a bridge, device is the whole address and detail the host in it, so the user sees which
    // part to correct.
    case Reason::NameNotFound:
        return say(QT_TRANSLATE_NOOP(
                       "OpenFailure",
                       "Quorvel cannot reach %1: the name \"%2\" is not found. Check the bridge's name, or "
                       "use its IP address, and press Connect again."))
            .arg(device, detail);
    case Reason::Refused:
        return say(QT_TRANSLATE_NOOP(
                       "OpenFailure",
                       "Quorvel cannot reach %1: the connection was refused. Nothing listens at %2: check the "
                       "port number and that the bridge is running."))
            .arg(device, detail);
    case Reason::NoRoute:
        return say(QT_TRANSLATE_NOOP(
                       "OpenFailure",
                       "Quorvel cannot reach %1: there is no route to %2. Check that this computer is on the "
                       "bridge's network (its WiFi joined) and that the bridge is on."))
            .arg(device, detail);
    case Reason::TimedOut:
        // NetworkConnector gives the host as detail; a failure made without one still reads as a
        // sentence with "the bridge" in its place.
        return say(QT_TRANSLATE_NOOP(
                       "OpenFailure",
                       "Quorvel cannot reach %1: %2 did not answer in time. The bridge may be off, out of "
                       "range, or on another network."))
            .arg(device, detail.isEmpty() ? say(QT_TRANSLATE_NOOP("OpenFailure", "the bridge")) : detail);
    case Reason::ClosedByBridge:
        return say(QT_TRANSLATE_NOOP(
                       "OpenFailure",
                       "The bridge at %1 closed the connection. It may serve one client at a time (is another "
                       "program connected?) or it restarted. Press Connect again."))
            .arg(device);
    case Reason::SettingRefused:
        return say(QT_TRANSLATE_NOOP(
                       "OpenFailure",
                       "The bridge at %1 refused a line setting: %2. Choose another and press Connect again."))
            .arg(device, detail);
    case Reason::UsedByRobot:
        return cannot
            + say(QT_TRANSLATE_NOOP("OpenFailure",
                                    ": robot \"%1\" is using it. Disconnect that robot first, or choose another port."))
                  .arg(detail);
    // The detail is all the user learns here, so ofNetworkError() and classify() put "the system
    // gave no reason" where the system said nothing.
    case Reason::Other: return cannot + say(QT_TRANSLATE_NOOP("OpenFailure", ": %1.")).arg(detail);
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new reason has no words.
    return QString();
}
