// Why a port would not open, told from the device itself, against fixture paths
// and pseudo-terminals.
#include "serial/SerialLink.h"
#include "support/Pty.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Makes ports that cannot be opened, one kind per data row, and checks that
// SerialLink::lastFailure() gives the right reason, detail and advice. reasons() builds the
// fixture its row names and opens it, either directly or, where file permissions are the point,
// through openAsNobody(), which does the open in a child process without root's rights and brings
// the failure back over a pipe. everyReasonNamesThePort() opens nothing: it fills in OpenFailure
// values by hand and reads their texts, which covers reasons no fixture here can bring about.
class OpenFailureTest : public QObject
{
    Q_OBJECT
private slots:
    void reasons_data();
    void reasons();
    void everyReasonNamesThePort();

private:
    // One folder for all rows, removed with the test object; each row works in a subfolder of its
    // own.
    QTemporaryDir fixtures;
};

// Lets the enum be a column of the data table, whose values Qt Test stores by metatype.
Q_DECLARE_METATYPE(OpenFailure::Reason)

namespace {

LineSettings defaults()
{
    LineSettings s;
    s.baudRow = 3;
    return s;
}

// The open as an unprivileged user would see it: the user "nobody", in no group.
OpenFailure openAsNobody(const QString &device)
{
    // The child writes its report into out[1] and the parent reads it from out[0]. A process that
    // gives up root cannot take it back, so the open needs a process of its own.
    int out[2];
    if (::pipe(out) != 0)
        return {};
    // The child leaves through _exit() on every path, so it runs no destructors. A normal exit
    // could remove the fixtures folder and print test results while the parent is still using
    // both.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        const passwd *nobody = ::getpwnam("nobody");
        // The order matters: once setuid() has dropped root, the process may no longer change its
        // groups. Leaving root's groups in place could let the open succeed through one of them.
        if (!nobody || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
            ::_exit(2);
        SerialLink link;
        const bool opened = link.open(device, defaults());
        const OpenFailure &f = link.lastFailure();
        // One field to a line, with the text last, since line breaks inside it then cannot shift
        // the fields before it. The parent does not read the text back but builds it again from
        // the other fields.
        const QByteArray report = QByteArray::number(int(f.reason)) + '\n' + f.detail.toUtf8() + '\n'
            + f.account.toUtf8() + '\n' + f.text().toUtf8();
        [[maybe_unused]] const ssize_t n = ::write(out[1], report.constData(), size_t(report.size()));
        ::_exit(opened ? 3 : 0);
    }
    ::close(out[1]);
    QByteArray report;
    char buf[4096];
    // Ends when the child exits, and only because the parent has closed its own writing end;
    // otherwise read() would wait for ever. Reading comes before waitpid(), as a child stuck on a
    // full pipe would never exit.
    for (ssize_t got; (got = ::read(out[0], buf, sizeof buf)) > 0;)
        report.append(buf, got);
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    const QList<QByteArray> parts = report.split('\n');
    OpenFailure f;
    // The child exits with 2 if it could not become nobody and with 3 if the port opened after
    // all. If fork() or the write failed, the report is empty and splits into a single part. In
    // all these cases the caller gets a failure with no account in it.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || parts.size() < 4)
        return f;
    f.reason = OpenFailure::Reason(parts[0].toInt());
    f.device = device;
    f.detail = QString::fromUtf8(parts[1]);
    f.account = QString::fromUtf8(parts[2]);
    return f;
}

} // namespace

void OpenFailureTest::reasons_data()
{
    // The setup column is the key reasons() compares to pick a fixture. Keys without a branch of
    // their own there, owner-only and dialout, are the ones opened as nobody.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<OpenFailure::Reason>("reason");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("fix");
    using R = OpenFailure::Reason;
    QTest::newRow("missing path") << "missing" << R::Missing << ""
                                  << "Plug in";
    QTest::newRow("link to nothing") << "dangling" << R::Missing << ""
                                     << "Plug in";
    QTest::newRow("directory") << "directory" << R::NotSerialDevice << "a folder"
                               << "Choose the robot's serial port";
    QTest::newRow("regular file") << "file" << R::NotSerialDevice << "a plain file"
                                  << "Choose";
    QTest::newRow("FIFO") << "fifo" << R::NotSerialDevice << "a named pipe (FIFO)"
                          << "Choose";
    QTest::newRow("/dev/null") << "null" << R::NotSerialDevice << "a device of another kind"
                               << "Choose";
    // It opens, but each open is a new terminal with nobody at the far end.
    QTest::newRow("/dev/ptmx") << "ptmx" << R::NotSerialDevice << "pseudo-terminal multiplexer"
                               << "Choose";
    QTest::newRow("link to /dev/ptmx") << "ptmx link" << R::NotSerialDevice << "pseudo-terminal multiplexer"
                                       << "Choose";
    // The holder is this test itself, through a second SerialLink, so the process number expected
    // is its own.
    QTest::newRow("pty held by another open") << "busy" << R::Busy << "(process $PID)"
                                              << "Close that program";
    // Also a path that does not exist, but for an rfcomm name the advice is to bind it, with the
    // number taken from the name: /dev/rfcomm97 gives "rfcomm bind 97".
    QTest::newRow("Bluetooth port not bound") << "unbound" << R::BluetoothNotBound << ""
                                              << "rfcomm bind 97";
    QTest::newRow("1.5 stop bits") << "stop" << R::UnsupportedSetting << "1.5 stop bits"
                                   << "Choose another";
    QTest::newRow("pty slave 0600, unprivileged user") << "owner-only" << R::OwnerOnly << "root"
                                                       << "Only its owner";
    // $USER is expected in the text as it stands, for the user's shell to fill in. Only $PID is
    // replaced by the test.
    QTest::newRow("pty slave of group dialout, user not in it") << "dialout" << R::NotInGroup << "dialout"
                                                                << "sudo usermod -aG dialout $USER";
}

void OpenFailureTest::reasons()
{
    QFETCH(QString, setup);
    QFETCH(OpenFailure::Reason, reason);
    QFETCH(QString, detail);
    QFETCH(QString, fix);
    detail.replace(QLatin1String("$PID"), QString::number(::getpid()));
    // Some row names contain slashes, such as "link to /dev/ptmx", so the row's folder can be
    // several levels deep. mkpath() makes them all.
    const QString dir = fixtures.path() + QLatin1Char('/') + QTest::currentDataTag();
    QVERIFY(QDir().mkpath(dir));

    Pty robot;
    // Declared out here so that the busy row's hold on the port lasts until the second open has
    // been tried.
    SerialLink other;
    LineSettings settings = defaults();
    // A working port to start from. The busy, stop and unprivileged rows keep it and spoil
    // something else.
    QString device = robot.slavePath();
    bool unprivileged = false;
    if (setup == QLatin1String("missing")) {
        device = dir + QStringLiteral("/ttyUSB9");
    } else if (setup == QLatin1String("unbound")) {
        device = QStringLiteral("/dev/rfcomm97");
        if (QFileInfo::exists(device))
            QSKIP("This machine has /dev/rfcomm97 bound");
    } else if (setup == QLatin1String("dangling")) {
        // The link is made although its target does not exist; opening it follows the link and
        // finds nothing.
        device = dir + QStringLiteral("/link");
        QVERIFY(QFile::link(dir + QStringLiteral("/gone"), device));
    } else if (setup == QLatin1String("directory")) {
        device = dir;
    } else if (setup == QLatin1String("file")) {
        device = dir + QStringLiteral("/file");
        QFile f(device);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (setup == QLatin1String("fifo")) {
        device = dir + QStringLiteral("/fifo");
        QCOMPARE(::mkfifo(QFile::encodeName(device).constData(), 0600), 0);
    } else if (setup == QLatin1String("null")) {
        device = QStringLiteral("/dev/null");
    } else if (setup == QLatin1String("ptmx")) {
        device = QStringLiteral("/dev/ptmx");
    } else if (setup == QLatin1String("ptmx link")) {
        device = dir + QStringLiteral("/robot");
        QVERIFY(QFile::link(QStringLiteral("/dev/ptmx"), device));
    } else if (setup == QLatin1String("busy")) {
        QVERIFY(other.open(device, settings));
    } else if (setup == QLatin1String("stop")) {
        // Row 1 is 1.5 stop bits, which termios cannot express: it has one flag, for one or two.
        // The device itself is fine.
        settings.stopRow = 1;
    } else {
        // Both giving the port to another group and becoming nobody take root.
        if (::getuid() != 0)
            QSKIP("Needs root, to open as an unprivileged user in a child process");
        const QByteArray slave = QFile::encodeName(device);
        // For owner-only: root's port with mode 0600. The dialout row changes this to 0660 with
        // that group, so a member could open it and the advice becomes joining the group.
        gid_t group = 0;
        mode_t mode = 0600;
        if (setup == QLatin1String("dialout")) {
            const struct group *dialout = ::getgrnam("dialout");
            if (!dialout)
                QSKIP("No group dialout here");
            group = dialout->gr_gid;
            mode = 0660;
        }
        QCOMPARE(::chown(slave.constData(), 0, group), 0);
        QCOMPARE(::chmod(slave.constData(), mode), 0);
        unprivileged = true;
    }

    OpenFailure failure;
    if (unprivileged) {
        failure = openAsNobody(device);
        // Checked first, since a helper that failed returns no account. The test then stops here,
        // not at a puzzling reason further down.
        QCOMPARE(failure.account, QStringLiteral("nobody"));
    } else {
        SerialLink link;
        QVERIFY(!link.open(device, settings));
        QVERIFY(!link.isOpen());
        failure = link.lastFailure();
    }
    QCOMPARE(failure.reason, reason);
    QCOMPARE(failure.device, device);
    QVERIFY2(failure.detail.contains(detail), qPrintable(failure.detail));
    const QString text = failure.text();
    QVERIFY2(text.contains(device) && text.contains(fix), qPrintable(text));
}

void OpenFailureTest::everyReasonNamesThePort()
{
    using R = OpenFailure::Reason;
    const QString device = QStringLiteral("/dev/ttyUSB0");
    // The reasons are listed by hand, so a new one has to be added here to be covered. Seventeen
    // reasons, each with and without a detail, make 34 texts.
    for (R reason : {R::NotListed, R::Missing, R::NotSerialDevice, R::NotInGroup, R::GroupNeedsNewLogin, R::OwnerOnly,
                     R::Busy, R::UnsupportedSetting, R::BluetoothNotBound, R::BluetoothUnreachable, R::NameNotFound,
                     R::Refused, R::NoRoute, R::TimedOut, R::ClosedByBridge, R::SettingRefused, R::Other}) {
        for (const QString &detail : {QString(), QStringLiteral("something")}) {
            const QString text = OpenFailure{reason, device, detail, QStringLiteral("alice")}.text();
            QVERIFY2(text.contains(device), qPrintable(text));
        }
    }
    // With nothing listed there is no name to give, and the text says what to do instead.
    QVERIFY(OpenFailure::notListed(QString()).text().contains(QStringLiteral("--port")));
    // An account that joined the group after logging in needs a new session, not the command.
    const QString relog =
        OpenFailure{R::GroupNeedsNewLogin, device, QStringLiteral("dialout"), QStringLiteral("alice")}.text();
    QVERIFY(relog.contains(QStringLiteral("Log out and log in again")) && !relog.contains(QStringLiteral("usermod")));
    // A Bluetooth module that does not answer: the radio's usual causes.
    const QString radio =
        OpenFailure{R::BluetoothUnreachable, QStringLiteral("/dev/rfcomm0"), QStringLiteral("Host is down"), {}}.text();
    // The system's own words stay in the text next to the likely causes.
    QVERIFY2(radio.contains(QStringLiteral("out of range")) && radio.contains(QStringLiteral("Host is down")),
             qPrintable(radio));
    // Busy with no holder in sight names the usual suspects.
    const QString busy = OpenFailure{R::Busy, device, QString(), QString()}.text();
    QVERIFY(busy.contains(QStringLiteral("ModemManager")) && busy.contains(QStringLiteral("brltty")));
}

QTEST_GUILESS_MAIN(OpenFailureTest)
#include "test_open_failure.moc"
