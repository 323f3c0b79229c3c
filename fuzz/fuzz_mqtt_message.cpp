// Feeds arbitrary messages to the fleet's broker side as the broker would hand them
// over: the first line is the topic, the first byte's low bit says whether it was
// retained, the rest is the payload. Besides crashes and sanitizer reports it checks
// that nothing a message says can resume a stopped fleet, and that a robot level
// read back from a topic is what the robot's name encodes to. The address parser
// gets the same bytes.
#include "broker/MqttRoom.h"
#include "broker/MqttSettings.h"
#include "broker/MqttTopics.h"
#include "robot/RobotFleet.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_mqtt_message";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static RobotFleet fleet;
    // Off: nothing reaches a broker, and every message is taken as if from one.
    static MqttRoom &room = *[] {
        fleet.addRobot(QStringLiteral("a/b+c#"), QString(), RobotModel::Zak);
        auto *r = new MqttRoom(fleet);
        MqttSettings s;
        s.prefix = QStringLiteral("quorvel/fuzz");
        s.drive = true;
        r->apply(s);
        return r;
    }();

    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)MqttAddress::parse(QString::fromUtf8(bytes));
    const qsizetype split = bytes.indexOf('\n');
    MqttMessage message;
    message.topic = QString::fromUtf8(split < 0 ? bytes : bytes.left(split));
    message.payload = split < 0 ? QByteArray() : bytes.mid(split + 1);
    message.retained = size > 0 && (data[0] & 1);
    const QString level = MqttTopics::commandLevel(message.topic, QStringLiteral("quorvel/fuzz"));
    if (!level.isEmpty() && level.contains(QLatin1Char('/')))
        std::abort();
    const bool stopped = fleet.isStopped();
    room.receive({message});
    if (stopped && !fleet.isStopped())
        std::abort();
    return 0;
}
