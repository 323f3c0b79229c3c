// Feeds arbitrary bytes to the control protocol: the line parser on its own, and a
// client session, in pieces, on a connected stand-in. Besides crashes and sanitizer
// reports it checks that every line the client gets is one JSON object with "ok" or
// "event", that the session never keeps more than a line, that a hold it starts
// is one the hold knows how to release, and that a client pinned to one robot (as a
// phone is) never reaches another, whatever its lines name.
#include "control/Protocol.h"
#include "motion/MotionLibrary.h"
#include "support/ControlRig.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Sessions keep their lease on a timer, which needs an application object.
    static int argc = 1;
    static char name[] = "fuzz_control_line";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // A motions folder below a regular file can never be made: play, record and
    // motions reach no file of the user's.
    static const bool noMotions = [] {
        MotionLibrary::setFolderForTesting(QStringLiteral("/dev/null/quorvel-fuzz"));
        return true;
    }();
    check(noMotions);

    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const Protocol::Parsed parsed = Protocol::parse(bytes);
    check(parsed.ok != !parsed.error.isEmpty());

    ControlRig rig;
    rig.connectPort();
    auto client = rig.client();
    const qsizetype piece = size > 0 ? 1 + data[0] % 61 : 1;
    for (qsizetype i = 0; i < bytes.size(); i += piece) {
        client->session->receive(bytes.mid(i, piece));
        check(client->session->pendingBytes() <= Protocol::MaxLineBytes + 1);
    }
    for (const QByteArray &line : client->lines) {
        QJsonParseError error{};
        const QJsonObject object = QJsonDocument::fromJson(line, &error).object();
        check(error.error == QJsonParseError::NoError && !line.contains('\n'));
        check(object.value(QLatin1String("ok")).isBool() || object.contains(QLatin1String("event")));
    }
    check(rig.sink.lastWord == rig.hold.releaseBytes());
    client->session->closed();

    // The same bytes from a device pinned to a second robot, every command allowed.
    ControlRig two;
    two.connectPort();
    RecordingSink otherSink{false};
    PadHold otherHold{otherSink};
    StandInDesk otherDesk{otherSink, otherHold};
    two.dispatcher.addRobot(QStringLiteral("other"), otherHold, otherDesk);
    ClientSession pinned(two.dispatcher, Protocol::CommandSet::all(), nullptr, ControlDispatcher::Owner::Device,
                         QStringLiteral("other"));
    for (qsizetype i = 0; i < bytes.size(); i += piece)
        pinned.receive(bytes.mid(i, piece));
    check(two.sink.bytes.isEmpty() && two.sink.open && two.desk.chosen == RobotModel::Xero && !two.desk.remoteOn);
    pinned.closed();
    check(otherSink.lastWord == otherHold.releaseBytes());
    return 0;
}
