#include "serial/OpenFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

OpenFailure failure(OpenFailure::Reason reason, const QString &device, const QString &detail = QString())
{
    OpenFailure f;
    f.reason = reason;
    f.device = device;
    f.detail = detail;
    return f;
}

#ifdef Q_OS_UNIX

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISREG(mode))
        return QStringLiteral("a plain file");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe (FIFO)");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISBLK(mode))
        return QStringLiteral("a disk or other block device");
    return QStringLiteral("not a device");
}

// The kernel files every registered character device under its class; pseudo-terminal
// slaves have no entry, so only a known other class rules a device out.
bool mayBeTerminal(dev_t device)
{
    const QString entry = QStringLiteral("/sys/dev/char/%1:%2/subsystem").arg(major(device)).arg(minor(device));
    const QString subsystem = QFileInfo(entry).symLinkTarget();
    return subsystem.isEmpty() || QFileInfo(subsystem).fileName() == QLatin1String("tty");
}

QString userName(uid_t uid)
{
    const passwd *pw = ::getpwuid(uid);
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("user %1").arg(uid);
}

QString groupName(gid_t gid)
{
    const group *gr = ::getgrgid(gid);
    return gr ? QString::fromLocal8Bit(gr->gr_name) : QStringLiteral("group %1").arg(gid);
}

bool sessionHasGroup(gid_t gid)
{
    if (::getegid() == gid)
        return true;
    gid_t groups[256];
    const int n = ::getgroups(256, groups);
    for (int i = 0; i < n; ++i) {
        if (groups[i] == gid)
            return true;
    }
    return false;
}

// What the group database says now, which a running session does not see until the next log-in.
bool accountHasGroup(uid_t uid, gid_t gid)
{
    const passwd *pw = ::getpwuid(uid);
    if (!pw)
        return false;
    if (pw->pw_gid == gid)
        return true;
    const QByteArray name = pw->pw_name;
    const group *gr = ::getgrgid(gid);
    for (char **member = gr ? gr->gr_mem : nullptr; member && *member; ++member) {
        if (name == *member)
            return true;
    }
    return false;
}

OpenFailure permissionFailure(const QString &device, const struct stat &st)
{
    const uid_t uid = ::getuid();
    OpenFailure f;
    f.device = device;
    f.account = userName(uid);
    const bool groupMayOpen = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    if (!groupMayOpen || sessionHasGroup(st.st_gid)) {
        f.reason = OpenFailure::Reason::OwnerOnly;
        f.detail = userName(st.st_uid);
    } else {
        f.reason =
            accountHasGroup(uid, st.st_gid) ? OpenFailure::Reason::GroupNeedsNewLogin : OpenFailure::Reason::NotInGroup;
        f.detail = groupName(st.st_gid);
    }
    return f;
}

// The program's own name, which the kernel's "comm" cuts to 15 characters.
QString processName(qint64 pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QByteArray program = cmdline.readAll().split('\0').value(0);
        if (!program.isEmpty())
            return QFileInfo(QString::fromLocal8Bit(program)).fileName();
    }
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(comm.readAll().trimmed());
}

QString describeProcess(qint64 pid)
{
    const QString name = processName(pid);
    return name.isEmpty() ? QStringLiteral("process %1").arg(pid)
                          : QStringLiteral("\"%1\" (process %2)").arg(name).arg(pid);
}

bool isAlive(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Qt and the UUCP tools name a port's lock after the path without "/dev/", slashes
// turned into underscores; Qt writes its pid on the first line, UUCP tools too.
qint64 lockHolder(const QStringList &paths)
{
    for (const QString &folder : {QStringLiteral("/var/lock"), QStringLiteral("/run/lock")}) {
        for (QString name : paths) {
            if (name.startsWith(QLatin1String("/dev/")))
                name = name.mid(5);
            name.replace(QLatin1Char('/'), QLatin1Char('_'));
            QFile lock(folder + QStringLiteral("/LCK..") + name);
            if (!lock.open(QIODevice::ReadOnly))
                continue;
            const qint64 pid = lock.readLine(64).trimmed().toLongLong();
            if (isAlive(pid))
                return pid;
        }
    }
    return 0;
}

// Processes that have the device open, among those whose descriptors this user may read.
QStringList fdHolders(const QString &target)
{
    QStringList holders;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QDir fds(proc.filePath(entry + QStringLiteral("/fd")));
        for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
            if (fd.symLinkTarget() == target) {
                holders << describeProcess(pid);
                break;
            }
        }
        if (holders.size() == 3)
            break;
    }
    return holders;
}

OpenFailure busyFailure(const QString &device)
{
    const QString target = QFileInfo(device).canonicalFilePath();
    if (const qint64 pid = lockHolder({device, target}))
        return failure(OpenFailure::Reason::Busy, device, describeProcess(pid));
    return failure(OpenFailure::Reason::Busy, device, fdHolders(target).join(QStringLiteral(", ")));
}

#endif

// termios has these rates on Linux; others need a driver that takes any rate.
bool isStandardRate(qint32 rate)
{
    static const QSet<qint32> standard{50,     75,     110,    134,    150,    200,    300,    600,
                                       1200,   1800,   2400,   4800,   9600,   19200,  38400,  57600,
                                       115200, 230400, 460800, 500000, 576000, 921600, 1000000};
    return standard.contains(rate);
}

} // namespace

bool OpenFailure::isBluetoothPort(const QString &device)
{
    static const QRegularExpression rfcomm(QStringLiteral("^/dev/rfcomm[0-9]+$"));
    return rfcomm.match(device).hasMatch();
}

OpenFailure OpenFailure::ofNetworkError(const QString &name, const QString &host, quint16 port, int error)
{
    switch (error) {
    case ECONNREFUSED: return failure(Reason::Refused, name, QStringLiteral("%1 port %2").arg(host).arg(port));
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN:
    case EHOSTDOWN: return failure(Reason::NoRoute, name, host);
    case ETIMEDOUT: return failure(Reason::TimedOut, name, host);
    case ECONNRESET:
    case EPIPE: return failure(Reason::ClosedByBridge, name);
    case 0: return failure(Reason::Other, name, QStringLiteral("the system gave no reason"));
    default: return failure(Reason::Other, name, QString::fromLocal8Bit(std::strerror(error)));
    }
}

OpenFailure OpenFailure::notListed(const QString &device)
{
    if (!device.isEmpty() && !QFileInfo::exists(device))
        return failure(isBluetoothPort(device) ? Reason::BluetoothNotBound : Reason::Missing, device);
    return failure(Reason::NotListed, device);
}

OpenFailure OpenFailure::unsupportedSettings(const QString &device, const LineSettings &settings)
{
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

OpenFailure OpenFailure::refusedBeforeOpen(const QString &device)
{
#ifdef Q_OS_LINUX
    struct stat st = {};
    // Character device 5:2 is /dev/ptmx, under whatever name or link.
    if (::stat(QFile::encodeName(device).constData(), &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) == 5
        && minor(st.st_rdev) == 2)
        return failure(Reason::NotSerialDevice, device,
                       QStringLiteral("the pseudo-terminal multiplexer, which opens a new, empty terminal every time"));
#else
    Q_UNUSED(device)
#endif
    return OpenFailure();
}

OpenFailure OpenFailure::classify(const QString &device, const LineSettings &settings,
                                  QSerialPort::SerialPortError error, const QString &errorText)
{
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(device);
    struct stat st = {};
    if (::stat(path.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
            return failure(isBluetoothPort(device) ? Reason::BluetoothNotBound : Reason::Missing, device);
        return failure(Reason::Other, device, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!S_ISCHR(st.st_mode))
        return failure(Reason::NotSerialDevice, device, kindOf(st.st_mode));
    if (!mayBeTerminal(st.st_rdev))
        return failure(Reason::NotSerialDevice, device, QStringLiteral("a device of another kind"));
    if (::access(path.constData(), R_OK | W_OK) != 0 && errno == EACCES)
        return permissionFailure(device, st);
    // Qt reports a lock held by another program, and a device opened exclusively, as a
    // permission error; the device itself allows this user, so it is in use.
    if (error == QSerialPort::PermissionError)
        return busyFailure(device);
#endif
    // Opening a bound rfcomm port calls the module; whatever fails then is the radio link.
    if (isBluetoothPort(device) && error != QSerialPort::UnsupportedOperationError)
        return failure(Reason::BluetoothUnreachable, device, errorText);
    if (error == QSerialPort::DeviceNotFoundError)
        return failure(Reason::Missing, device);
    if (error == QSerialPort::UnsupportedOperationError) {
        const QString setting = isStandardRate(settings.rate()) ? QStringLiteral("these line settings")
                                                                : QStringLiteral("%1 bit/s").arg(settings.rate());
        return failure(Reason::UnsupportedSetting, device, setting);
    }
    const bool saysNothing = errorText.isEmpty() || errorText == QLatin1String("Unknown error");
    return failure(Reason::Other, device, saysNothing ? QStringLiteral("the system gave no reason") : errorText);
}

QString OpenFailure::text() const
{
    const QString cannot = QStringLiteral("Quorvel cannot open %1").arg(device);
    switch (reason) {
    case Reason::None: return QString();
    case Reason::NotListed:
        if (device.isEmpty())
            return QStringLiteral("No serial port is listed. Plug in the robot's adapter and press Scan, or start "
                                  "Quorvel with --port and the device's path.");
        return QStringLiteral("%1 is no longer in the port list. Press Scan and choose the robot's port again.")
            .arg(device);
    case Reason::Missing:
        return cannot
            + QStringLiteral(": there is no such device. Plug in the robot's adapter (or choose another port), "
                             "then press Connect again.");
    case Reason::NotSerialDevice:
        return cannot + QStringLiteral(": it is %1, not a serial port. Choose the robot's serial port.").arg(detail);
    case Reason::NotInGroup:
        return cannot
            + QStringLiteral(": permission denied. The port belongs to the group \"%1\", and your account \"%2\" is "
                             "not in it. To join it, type\n\n    sudo usermod -aG %1 $USER\n\nthen log out and log in "
                             "again.")
                  .arg(detail, account);
    case Reason::GroupNeedsNewLogin:
        return cannot
            + QStringLiteral(": permission denied. Your account \"%2\" is in the group \"%1\" that the port belongs "
                             "to, but this session started before it joined. Log out and log in again.")
                  .arg(detail, account);
    case Reason::OwnerOnly:
        return cannot
            + QStringLiteral(": permission denied. Only its owner, \"%1\", may open it; your account is \"%2\".")
                  .arg(detail, account);
    case Reason::Busy:
        if (!detail.isEmpty())
            return cannot
                + QStringLiteral(": it is in use by %1. Close that program or its connection, then press Connect "
                                 "again.")
                      .arg(detail);
        return cannot
            + QStringLiteral(": another program is using it. ModemManager probes a new adapter for a few seconds "
                             "after it is plugged in: wait and press Connect again. On Ubuntu, brltty takes CH340 and "
                             "CH341 adapters: remove it with \"sudo apt remove brltty\".");
    case Reason::UnsupportedSetting:
        return QStringLiteral("Quorvel cannot open %1 with %2: the port does not take that setting. Choose another "
                              "and press Connect again.")
            .arg(device, detail);
    case Reason::BluetoothNotBound:
        return cannot
            + QStringLiteral(": the Bluetooth port is not bound to a module. Pair the robot's module, then bind it, "
                             "for example\n\n    sudo rfcomm bind %1 MODULE-ADDRESS\n\nand press Connect again.")
                  .arg(device.mid(int(qstrlen("/dev/rfcomm"))));
    case Reason::BluetoothUnreachable:
        return cannot
            + QStringLiteral(": the robot's Bluetooth module does not answer (%1). It is off, out of range, or "
                             "connected to another device: switch it on, bring it closer and press Connect again.")
                  .arg(detail.isEmpty() ? QStringLiteral("no reason given") : detail);
    case Reason::NameNotFound:
        return QStringLiteral("Quorvel cannot reach %1: the name \"%2\" is not found. Check the bridge's name, or "
                              "use its IP address, and press Connect again.")
            .arg(device, detail);
    case Reason::Refused:
        return QStringLiteral("Quorvel cannot reach %1: the connection was refused. Nothing listens at %2: check the "
                              "port number and that the bridge is running.")
            .arg(device, detail);
    case Reason::NoRoute:
        return QStringLiteral("Quorvel cannot reach %1: there is no route to %2. Check that this computer is on the "
                              "bridge's network (its WiFi joined) and that the bridge is on.")
            .arg(device, detail);
    case Reason::TimedOut:
        return QStringLiteral("Quorvel cannot reach %1: %2 did not answer in time. The bridge may be off, out of "
                              "range, or on another network.")
            .arg(device, detail.isEmpty() ? QStringLiteral("the bridge") : detail);
    case Reason::ClosedByBridge:
        return QStringLiteral("The bridge at %1 closed the connection. It may serve one client at a time (is another "
                              "program connected?) or it restarted. Press Connect again.")
            .arg(device);
    case Reason::SettingRefused:
        return QStringLiteral("The bridge at %1 refused a line setting: %2. Choose another and press Connect again.")
            .arg(device, detail);
    case Reason::Other: return cannot + QStringLiteral(": %1.").arg(detail);
    }
    return QString();
}
