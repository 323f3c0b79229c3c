// The broker's client without its library: libmosquitto is loaded on the first
// connect, and a system without it must say so in the broker's state, not crash or
// keep trying. A process of its own: the library is looked for once a run.
#include "broker/MosquittoLibrary.h"
#include "broker/MqttClient.h"

#include <QSignalSpy>
#include <QtTest>

class MqttLibraryTest : public QObject
{
    Q_OBJECT
private slots:
    void missingLibraryRefusesTheConnect();
};

void MqttLibraryTest::missingLibraryRefusesTheConnect()
{
    MosquittoLibrary::setFileNameForTesting(QStringLiteral("libquorvel-no-such-mosquitto.so.1"));
    MqttClient client;
    QSignalSpy states(&client, &MqttClient::stateChanged);
    MqttAddress address;
    address.host = QStringLiteral("127.0.0.1");
    address.port = 1;
    client.start(address, QString(), 5, {});
    QCOMPARE(client.state(), MqttClient::State::Refused);
    QVERIFY2(client.words().contains(QLatin1String("libquorvel-no-such-mosquitto")), qPrintable(client.words()));
    QVERIFY(!MosquittoLibrary::loaded());
    // Nothing to send with and nothing to try again: it stays refused, quietly.
    QVERIFY(!client.publish(QStringLiteral("quorvel/x"), "y", 1, false));
    QVERIFY(!client.subscribe(QStringLiteral("quorvel/#"), 0));
    QVERIFY(MqttClient::reasonString(0x87).isEmpty());
    const int changes = int(states.size());
    QTest::qWait(MqttClient::MaxPauseMs / 20);
    QCOMPARE(int(states.size()), changes);
    QCOMPARE(client.state(), MqttClient::State::Refused);
    // Asked again, it answers the same.
    client.start(address, QString(), 5, {});
    QCOMPARE(client.state(), MqttClient::State::Refused);
    client.stop();
    QCOMPARE(client.state(), MqttClient::State::Off);
}

QTEST_GUILESS_MAIN(MqttLibraryTest)
#include "test_mqtt_library.moc"
