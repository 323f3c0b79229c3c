/*
 * Explains why a serial port cannot be opened by examining the device file, without opening it.
 * refusedBeforeOpen() catches one device that must not be opened at all; fromDeviceFile() runs
 * after a failure and goes from the plainest cause to the subtlest: path missing, wrong kind of
 * file, no permission, in use. Each step relies on the earlier ones having passed. A default
 * OpenFailure means that nothing was found here.
 */
#include "serial/OpenFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using Reason = OpenFailure::Reason;

OpenFailure failure(Reason reason, const QString &device, const QString &detail = QString())
{
    return OpenFailure{reason, device, detail, QString()};
}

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
    // Character devices do not get this far, since the caller has ruled them out, and stat() has
    // already followed links.
    return QStringLiteral("not a device");
}

// The kernel files every registered character device under its class; pseudo-terminal
// slaves have no entry, so only a known other class rules a device out.
bool mayBeTerminal(dev_t device)
{
    // For 4:64 the link ends in "tty", so the device passes; for /dev/null, 1:3, it ends in "mem"
    // and the device is ruled out.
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
    // The effective group is tested separately because getgroups() need not include it.
    if (::getegid() == gid)
        return true;
    gid_t groups[256];
    const int n = ::getgroups(256, groups);
    // If getgroups() fails, n is -1, the loop does not run and the answer is no.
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
    // The primary group is checked first because the group's member list usually leaves out those
    // who have it as primary.
    if (pw->pw_gid == gid)
        return true;
    // As a QByteArray the name is compared by its text below; two plain pointers would be compared
    // by address.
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
    // A serial port needs both reading and writing, so a group with read alone, as in mode 0640,
    // does not help. With mode 0660 and a group the user lacks, the reason is NotInGroup, or
    // GroupNeedsNewLogin if the account has since been added.
    const bool groupMayOpen = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    // If the session already has the group and access still failed, joining it cannot be the
    // advice, so the owner is named instead.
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
        // Arguments are separated by NUL bytes and the first is the program. Kernel threads and
        // zombies have an empty command line, hence the fallback to comm.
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
    // Signal 0 only tests for existence, and EPERM means that the process exists but belongs to
    // someone else. The pid must be positive because kill() takes zero and negative numbers as
    // process groups; unreadable lock text parses to 0 and ends here too.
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
            // "/dev/serial/by-id/x" is looked up as "LCK..serial_by-id_x".
            name.replace(QLatin1Char('/'), QLatin1Char('_'));
            QFile lock(folder + QStringLiteral("/LCK..") + name);
            if (!lock.open(QIODevice::ReadOnly))
                continue;
            const qint64 pid = lock.readLine(64).trimmed().toLongLong();
            // A lock left by a process that has ended is passed over, and the search goes on.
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
            // The links in fd carry the resolved path, so target has to be canonical; a by-id link
            // would not match.
            if (fd.symLinkTarget() == target) {
                holders << describeProcess(pid);
                // One match is enough, so a process with several descriptors on the device is
                // named once.
                break;
            }
        }
        // Three names are enough for a message and spare walking the remaining processes.
        if (holders.size() == 3)
            break;
    }
    return holders;
}

OpenFailure busyFailure(const QString &device)
{
    const QString target = QFileInfo(device).canonicalFilePath();
    // Another program may have locked the port under its link or its real name, so both are tried.
    // The lock comes first because it can name a holder whose descriptors this user may not read.
    // If neither way finds one, the detail stays empty.
    if (const qint64 pid = lockHolder({device, target}))
        return failure(Reason::Busy, device, describeProcess(pid));
    return failure(Reason::Busy, device, fdHolders(target).join(QStringLiteral(", ")));
}

} // namespace

OpenFailure OpenFailure::refusedBeforeOpen(const QString &device)
{
    struct stat st = {};
    // Character device 5:2 is /dev/ptmx, under whatever name or link.
    if (::stat(QFile::encodeName(device).constData(), &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) == 5
        && minor(st.st_rdev) == 2)
        return failure(Reason::NotSerialDevice, device,
                       QStringLiteral("the pseudo-terminal multiplexer, which opens a new, empty terminal every time"));
    return OpenFailure();
}

OpenFailure OpenFailure::fromDeviceFile(const QString &device, QSerialPort::SerialPortError error)
{
    const QByteArray path = QFile::encodeName(device);
    struct stat st = {};
    if (::stat(path.constData(), &st) != 0) {
        // A dangling link, a file used as a folder and a loop of links all count as no such port.
        // Other errors, such as a folder that may not be searched, are passed on in the system's
        // words.
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
            return failure(isBluetoothPort(device) ? Reason::BluetoothNotBound : Reason::Missing, device);
        return failure(Reason::Other, device, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!S_ISCHR(st.st_mode))
        return failure(Reason::NotSerialDevice, device, kindOf(st.st_mode));
    if (!mayBeTerminal(st.st_rdev))
        return failure(Reason::NotSerialDevice, device, QStringLiteral("a device of another kind"));
    // access() tests the real user id, the same one that permissionFailure() reports on. Errors
    // other than EACCES are not about the file's mode and fall through.
    if (::access(path.constData(), R_OK | W_OK) != 0 && errno == EACCES)
        return permissionFailure(device, st);
    // Qt reports a lock held by another program, and a device opened exclusively, as a
    // permission error; the device itself allows this user, so it is in use.
    if (error == QSerialPort::PermissionError)
        return busyFailure(device);
    return OpenFailure();
}
