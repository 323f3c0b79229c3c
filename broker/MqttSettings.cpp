/*
 * Turns broker settings between their stored form, a checked form and the parts a connection
 * needs. MqttAddress::parse() takes an address apart, and shown() puts it together again without
 * its credentials, which is the form read() keeps. read() leaves out a bad address, topic or
 * keepalive and keeps the rest, while problem() judges the settings together and gives the first
 * complaint in words. The password travels apart from the others: it has a file of its own,
 * replaced as a whole through a temporary one.
 */
#include "broker/MqttSettings.h"

#include "broker/MqttTopics.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 MaxFileBytes = 64 * 1024;
constexpr int MaxPasswordBytes = 1024;

// The new password is written beside the old file and renamed over it, so a failure on the way
// leaves the old one whole. True when the password is stored, or when it is empty and no file is
// left.
bool writePassword(const QString &path, const QString &password)
{
    if (password.isEmpty())
        return !QFileInfo::exists(path) || QFile::remove(path);
    const QByteArray bytes = password.toUtf8();
    // A leftover from an interrupted run has to go first: O_EXCL refuses an existing file, and the
    // mode counts only for a file that open() creates.
    const QByteArray temporary = QFile::encodeName(path + QStringLiteral(".new"));
    ::unlink(temporary.constData());
    // Made 0600 from its first byte: no moment in which others could read it.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    // write() may take fewer bytes than asked: of 10, say 4, and the next turn offers the 6 from
    // offset 4. A call that a signal broke off is tried again.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    // fsync() comes before the rename, else a crash could leave the final name on a file whose
    // bytes never reached the disk.
    const bool ok = done == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

QString readPassword(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // One byte past the limit is asked for, so that 1024 bytes pass while 1025 are seen as too
    // long and give no password, rather than a cut one.
    const QByteArray bytes = file.read(MaxPasswordBytes + 1);
    if (bytes.size() > MaxPasswordBytes)
        return {};
    QString text = QString::fromUtf8(bytes);
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

} // namespace

std::optional<MqttAddress> MqttAddress::parse(const QString &text, QString *error)
{
    // The text may carry a password, so the message shows it without its user part.
    const auto fail = [error, &text](const QString &why) -> std::optional<MqttAddress> {
        if (error)
            *error = QStringLiteral("%1: %2; give mqtt://HOST[:PORT] or mqtts://HOST[:PORT]")
                         .arg(QUrl(text).toDisplayString(QUrl::RemoveUserInfo), why);
        return std::nullopt;
    };
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return fail(QStringLiteral("not an address"));
    MqttAddress a;
    if (url.scheme() == QLatin1String("mqtts"))
        a.tls = true;
    else if (url.scheme() != QLatin1String("mqtt"))
        return fail(QStringLiteral("the address begins with mqtt:// or mqtts://"));
    a.host = url.host();
    if (a.host.isEmpty())
        return fail(QStringLiteral("no host"));
    if (!url.path().isEmpty() && url.path() != QLatin1String("/"))
        return fail(QStringLiteral("a broker's address has no path"));
    if (url.hasQuery() || url.hasFragment())
        return fail(QStringLiteral("a broker's address has no query"));
    a.port = url.port(a.tls ? 8883 : 1883);
    if (a.port < 1 || a.port > 65535)
        return fail(QStringLiteral("the port is 1 to 65535"));
    a.user = url.userName();
    a.password = url.password();
    return a;
}

QString MqttAddress::shown() const
{
    // QUrl hands out an IPv6 host without brackets; unless they are put back, ::1 and port 1883
    // would run together as ::1:1883.
    const QString host =
        this->host.contains(QLatin1Char(':')) ? QLatin1Char('[') + this->host + QLatin1Char(']') : this->host;
    return QStringLiteral("%1://%2:%3").arg(tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"), host).arg(port);
}

QString MqttSettings::effectivePrefix() const
{
    return prefix.isEmpty() ? MqttTopics::defaultPrefix() : prefix;
}

QString MqttSettings::effectiveStopTopic() const
{
    return stopTopic.isEmpty() ? QLatin1String(MqttTopics::DefaultStopTopic) : stopTopic;
}

QString MqttSettings::problem() const
{
    QString error;
    if (!MqttAddress::parse(address, &error))
        return error;
    if (const QString p = MqttTopics::prefixProblem(effectivePrefix(), effectiveStopTopic()); !p.isEmpty())
        return QStringLiteral("topic prefix: ") + p;
    if (const QString p = MqttTopics::problemWith(effectiveStopTopic()); !p.isEmpty())
        return QStringLiteral("room-wide stop topic: ") + p;
    if (!caFile.isEmpty() && !QFileInfo(caFile).isReadable())
        return QStringLiteral("the CA file %1 cannot be read").arg(caFile);
    if (keepaliveSeconds < 1 || keepaliveSeconds > 600)
        return QStringLiteral("the keepalive is 1 to 600 seconds");
    return {};
}

MqttSettings MqttSettings::read(const QString &path, const QString &passwordPath)
{
    MqttSettings s;
    if (path.isEmpty() || QFileInfo(path).size() > MaxFileBytes)
        return s;
    QSettings file(path, QSettings::IniFormat);
    const auto text = [&file](const char *key) {
        // An unquoted comma in the file makes QSettings give a list instead of a string; such a
        // value counts as absent.
        const QVariant v = file.value(QLatin1String(key));
        return v.typeId() == QMetaType::QString ? v.toString() : QString();
    };
    const auto flag = [&file](const char *key) {
        return file.value(QLatin1String(key)).toString() == QLatin1String("true");
    };
    s.on = flag("on");
    s.drive = flag("drive");
    s.traffic = flag("traffic");
    if (const std::optional<MqttAddress> a = MqttAddress::parse(text("address")))
        s.address = a->shown();
    s.user = text("user");
    s.caFile = text("caFile");
    if (MqttTopics::problemWith(text("prefix")).isEmpty())
        s.prefix = text("prefix");
    if (MqttTopics::problemWith(text("stopTopic")).isEmpty())
        s.stopTopic = text("stopTopic");
    bool number = false;
    const int keepalive = file.value(QLatin1String("keepalive")).toString().toInt(&number);
    if (number && keepalive >= 1 && keepalive <= 600)
        s.keepaliveSeconds = keepalive;
    // Without a usable address there is nothing to connect to, so a stored "on" does not count.
    if (s.address.isEmpty())
        s.on = false;
    s.password = passwordPath.isEmpty() ? QString() : readPassword(passwordPath);
    return s;
}

bool MqttSettings::write(const QString &path, const QString &passwordPath) const
{
    if (path.isEmpty())
        return false;
    {
        QSettings file(path, QSettings::IniFormat);
        file.clear();
        file.setValue(QStringLiteral("on"), on ? QStringLiteral("true") : QStringLiteral("false"));
        file.setValue(QStringLiteral("address"), address);
        file.setValue(QStringLiteral("user"), user);
        file.setValue(QStringLiteral("caFile"), caFile);
        file.setValue(QStringLiteral("prefix"), prefix);
        file.setValue(QStringLiteral("stopTopic"), stopTopic);
        file.setValue(QStringLiteral("drive"), drive ? QStringLiteral("true") : QStringLiteral("false"));
        file.setValue(QStringLiteral("traffic"), traffic ? QStringLiteral("true") : QStringLiteral("false"));
        file.setValue(QStringLiteral("keepalive"), QString::number(keepaliveSeconds));
        // sync() writes now, so that status() can tell of a failed write; the password file is
        // then left as it was.
        file.sync();
        if (file.status() != QSettings::NoError)
            return false;
    }
    return passwordPath.isEmpty() || writePassword(passwordPath, password);
}
