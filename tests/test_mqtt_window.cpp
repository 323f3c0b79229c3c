// The broker's window from the Tools menu: it shows what the broker side has,
// saves to the MQTT file beside the settings file with the password alone in its
// own 0600 file and never on screen, refuses an address it cannot use with words,
// and shows how the connection stands.
#include "broker/MqttRoom.h"
#include "broker/MqttSettings.h"
#include "robot/RobotFleet.h"
#include "settings/AppFiles.h"
#include "support/DrivenWindow.h"
#include "support/Mosquitto.h"
#include "ui/RobotsWindow.h"
#include "ui/MqttWindow.h"
#include "ui/Window1.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

class MqttWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void savesAndShows();
    void wholeHintAtItsSize();
    void saysWhatItCannotDo();
};

void MqttWindowTest::savesAndShows()
{
    DrivenWindow driven;
    QVERIFY(driven.isReady());
    Window1 *window = driven.window();
    MqttRoom room(*window->Fleet());
    MqttWindow::offer(room, window);
    QAction *item = window->findChild<QAction *>(QStringLiteral("ToolsMqtt"));
    QVERIFY(item);
    item->trigger();
    auto *mqtt = window->findChild<MqttWindow *>();
    QVERIFY(mqtt);
    QTRY_VERIFY(mqtt->isVisible());
    QVERIFY(!mqtt->MqttOnCB()->isChecked());
    QVERIFY(!mqtt->MqttDriveCB()->isChecked());
    QCOMPARE(mqtt->MqttDriveCB()->text(), QStringLiteral("let the broker drive the robots"));
    QCOMPARE(mqtt->MqttStateLabel()->text(), QStringLiteral("Off."));

    // An address it cannot use: said, nothing saved.
    mqtt->MqttOnCB()->setChecked(true);
    mqtt->MqttAddressEF()->setText(QStringLiteral("http://broker"));
    QVERIFY(!mqtt->save());
    const QString file = AppFiles::mqtt(AppFiles::settingsFile());
    const QString secret = AppFiles::mqttPassword(AppFiles::settingsFile());
    QVERIFY(!QFile::exists(file));

    // Port 1 on loopback: nobody listens, so it keeps trying, and says so.
    mqtt->MqttAddressEF()->setText(QStringLiteral("mqtt://127.0.0.1:1"));
    mqtt->MqttUserEF()->setText(QStringLiteral("desk1"));
    mqtt->MqttPasswordEF()->setText(QStringLiteral("pass word"));
    mqtt->MqttPrefixEF()->setText(QStringLiteral("room/desk1"));
    QVERIFY(mqtt->save());
    QVERIFY(file.endsWith(QLatin1String("Quorvel_DovoDed.Mqtt")));
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(!saved.readAll().contains("pass word"));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFile::permissions(secret) & others, QFileDevice::Permissions());
    QCOMPARE(MqttSettings::read(file, secret).password, QStringLiteral("pass word"));
    QCOMPARE(room.settings().prefix, QStringLiteral("room/desk1"));
    // Never shown again; an empty field keeps it.
    QCOMPARE(mqtt->MqttPasswordEF()->text(), QString());
    QTRY_VERIFY2(mqtt->MqttStateLabel()->text().startsWith(QLatin1String("Lost:")),
                 qPrintable(mqtt->MqttStateLabel()->text()));
    QVERIFY(mqtt->save());
    QCOMPARE(MqttSettings::read(file, secret).password, QStringLiteral("pass word"));

    mqtt->MqttOnCB()->setChecked(false);
    QVERIFY(mqtt->save());
    QCOMPARE(mqtt->MqttStateLabel()->text(), QStringLiteral("Off."));
    QVERIFY(room.status().isUndefined());
}

// At the window's own size the Broker field shows its whole hint: typed in as text, it
// spans its full width without scrolling to the cursor at its end.
void MqttWindowTest::wholeHintAtItsSize()
{
    DrivenWindow driven;
    QVERIFY(driven.isReady());
    MqttRoom room(*driven.window()->Fleet());
    MqttWindow mqtt(room);
    mqtt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mqtt));
    QLineEdit *address = mqtt.MqttAddressEF();
    const QString hint = address->placeholderText();
    QVERIFY(!hint.isEmpty());
    address->setText(hint);
    // The line edit scrolls to its cursor as it paints.
    address->setCursorPosition(0);
    address->grab();
    const int start = address->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    address->setCursorPosition(int(hint.size()));
    address->grab();
    const int end = address->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    QVERIFY2(qAbs(end - start - address->fontMetrics().horizontalAdvance(hint)) <= 1,
             qPrintable(QStringLiteral("the hint is %1 px wide, the field shows %2 px of it at %3 px")
                            .arg(address->fontMetrics().horizontalAdvance(hint))
                            .arg(end - start)
                            .arg(address->width())));
}

void MqttWindowTest::saysWhatItCannotDo()
{
    DrivenWindow driven;
    QVERIFY(driven.isReady());
    Window1 *window = driven.window();
    Mosquitto broker;
    QVERIFY2(broker.start(), qPrintable(broker.logTail()));
    MqttRoom room(*window->Fleet());
    MqttWindow::offer(room, window);
    RobotsWindow *robots = RobotsWindow::open(*window->Fleet());
    QVERIFY(robots->BrokerProblemLabel()->isHidden());
    // Another Quorvel on the same prefix: this desk says it does not drive there.
    RobotFleet otherFleet;
    MqttRoom other(otherFleet);
    MqttSettings s;
    s.on = true;
    s.address = broker.url();
    s.prefix = QStringLiteral("quorvel/desk1");
    s.drive = true;
    other.apply(s);
    QTRY_COMPARE_WITH_TIMEOUT(other.stateName(), QStringLiteral("connected"), 5000);
    room.apply(s);
    window->findChild<QAction *>(QStringLiteral("ToolsMqtt"))->trigger();
    auto *mqtt = window->findChild<MqttWindow *>();
    QVERIFY(mqtt);
    QTRY_VERIFY2_WITH_TIMEOUT(mqtt->MqttStateLabel()->text().contains(QLatin1String("but another Quorvel")),
                              qPrintable(mqtt->MqttStateLabel()->text() + broker.logTail()), 5000);
    QVERIFY(mqtt->MqttStateLabel()->text().startsWith(QLatin1String("Connected to")));
    QVERIFY(!robots->BrokerProblemLabel()->isHidden());
    QVERIFY2(robots->BrokerProblemLabel()->text().contains(QLatin1String("quorvel/desk1")),
             qPrintable(robots->BrokerProblemLabel()->text()));
    // Its own prefix: nothing to say.
    s.prefix = QStringLiteral("quorvel/desk2");
    room.apply(s);
    QTRY_VERIFY_WITH_TIMEOUT(robots->BrokerProblemLabel()->isHidden(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(mqtt->MqttStateLabel()->text(), QStringLiteral("Connected to %1.").arg(broker.url()),
                              5000);
    robots->close();
}

QTEST_MAIN(MqttWindowTest)
#include "test_mqtt_window.moc"
