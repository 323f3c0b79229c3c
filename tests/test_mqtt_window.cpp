// The broker's window from the Tools menu: it shows what the broker side has,
// saves to the MQTT file beside the settings file with the password alone in its
// own 0600 file and never on screen, refuses an address it cannot use with words,
// and shows how the connection stands.
#include "broker/MqttRoom.h"
#include "broker/MqttSettings.h"
#include "broker/RoomDashboard.h"
#include "robot/RobotFleet.h"
#include "settings/AppFiles.h"
#include "support/DrivenWindow.h"
#include "support/Mosquitto.h"
#include "ui/RobotsWindow.h"
#include "ui/MqttWindow.h"
#include "ui/RoomWindow.h"
#include "ui/Window1.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QProcess>
#include <QtTest>

class MqttWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void savesAndShows();
    void wholeHintAtItsSize();
    void saysWhatItCannotDo();
    void roomWindowListsWhoDidNotAnswer();
    void roomDashboardOnAnAccountOfItsOwn_data();
    void roomDashboardOnAnAccountOfItsOwn();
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

// ツール › ルーム… while on a broker: every desk there, its robots, and after the room's
// stop the desk that did not answer in red.
void MqttWindowTest::roomWindowListsWhoDidNotAnswer()
{
    DrivenWindow driven;
    QVERIFY(driven.isReady());
    Window1 *window = driven.window();
    Mosquitto broker;
    QVERIFY2(broker.start(), qPrintable(broker.logTail()));
    MqttRoom room(*window->Fleet());
    RoomWindow::offer(room, window);
    QAction *item = window->findChild<QAction *>(QStringLiteral("ToolsRoom"));
    QVERIFY(item);
    QVERIFY(!item->isEnabled()); // not on a broker
    MqttSettings s;
    s.on = true;
    s.address = broker.url();
    s.prefix = QStringLiteral("quorvel/teacher");
    room.apply(s);
    QVERIFY(item->isEnabled());
    // A desk that hears the stop, and one whose stop topic is another (it never hears it).
    RobotFleet heeding;
    MqttRoom heedingRoom(heeding);
    s.prefix = QStringLiteral("quorvel/desk2");
    heedingRoom.apply(s);
    RobotFleet deaf;
    MqttRoom deafRoom(deaf);
    s.prefix = QStringLiteral("quorvel/desk3");
    s.stopTopic = QStringLiteral("quorvel/all/elsewhere");
    deafRoom.apply(s);
    for (MqttRoom *r : {&room, &heedingRoom, &deafRoom})
        QTRY_COMPARE_WITH_TIMEOUT(r->stateName(), QStringLiteral("connected"), 5000);
    item->trigger();
    auto *view = window->findChild<RoomWindow *>();
    QVERIFY(view);
    QTreeWidget *tree = view->RoomDesksTree();
    const auto deskItem = [tree](const char *prefix) {
        const auto found = tree->findItems(QLatin1String(prefix), Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    };
    QTRY_VERIFY_WITH_TIMEOUT(deskItem("quorvel/desk2") && deskItem("quorvel/desk3") && deskItem("quorvel/teacher"),
                             5000);
    QCOMPARE(deskItem("quorvel/desk2")->text(1), QStringLiteral("online"));
    QVERIFY(deskItem("quorvel/desk2")->childCount() == 1); // its robot
    QTest::mouseClick(view->RoomStopPB(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(view->RoomUnconfirmedLabel()->text().contains(QLatin1String("quorvel/desk3")), 3000);
    QTRY_VERIFY_WITH_TIMEOUT(deskItem("quorvel/desk2")->text(2).startsWith(QLatin1String("stopped")), 3000);
    QVERIFY(heeding.isStopped());
    QVERIFY(!deaf.isStopped());
    QCOMPARE(deskItem("quorvel/desk3")->foreground(0).color(), QColor(Qt::red));
    QCOMPARE(deskItem("quorvel/desk3")->text(2), QStringLiteral("not confirmed"));
    QVERIFY(!view->RoomUnconfirmedLabel()->text().contains(QLatin1String("quorvel/desk2")));
    // A desk gone is shown offline.
    deafRoom.apply(MqttSettings());
    QTRY_COMPARE_WITH_TIMEOUT(deskItem("quorvel/desk3")->text(1), QStringLiteral("offline"), 5000);
    view->close();
}

void MqttWindowTest::roomDashboardOnAnAccountOfItsOwn_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("stops"); // its room's stop reaches the desk
    QTest::newRow("the read-only dashboard watches") << "dashboard"
                                                     << "dash pw" << false;
    QTest::newRow("the teacher watches and stops") << "teacher"
                                                   << "teach pw" << true;
    QTest::newRow("a wrong password sees nothing") << "dashboard"
                                                   << "wrong" << false;
}

// The Room window on a connection of its own (quorvel --room-dashboard), as the
// room's accounts and ACL have it: the dashboard's sees the desks and their robots
// and stops nothing, the teacher's stops the room, a wrong password is said.
void MqttWindowTest::roomDashboardOnAnAccountOfItsOwn()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, stops);
    Mosquitto broker;
    const QString passwords = broker.makePasswordFile(QStringLiteral("desk1"), QStringLiteral("desk pw"));
    QVERIFY(!passwords.isEmpty());
    for (const auto &[who, secret] : {std::pair{"teacher", "teach pw"}, std::pair{"dashboard", "dash pw"}})
        QCOMPARE(QProcess::execute(QStringLiteral("mosquitto_passwd"), {"-b", passwords, who, secret}), 0);
    QFile acl(broker.folder() + QStringLiteral("/acl"));
    QVERIFY(acl.open(QIODevice::WriteOnly));
    acl.write("user teacher\ntopic readwrite quorvel/#\n\n"
              "user dashboard\ntopic read quorvel/+/status\ntopic read quorvel/+/+/state\n"
              "topic read quorvel/+/stopped\ntopic read quorvel/all/match\n\n"
              "pattern readwrite quorvel/%u/#\npattern read quorvel/all/stop\npattern read quorvel/all/match\n");
    acl.close();
    QVERIFY2(broker.start({passwords, QString(), QString(), "acl_file " + QFile::encodeName(acl.fileName()) + "\n"}),
             qPrintable(broker.logTail()));
    RobotFleet desk;
    MqttRoom deskRoom(desk);
    MqttSettings s;
    s.on = true;
    s.address = broker.url();
    s.prefix = QStringLiteral("quorvel/desk1");
    s.user = QStringLiteral("desk1");
    s.password = QStringLiteral("desk pw");
    deskRoom.apply(s);
    QTRY_COMPARE_WITH_TIMEOUT(deskRoom.stateName(), QStringLiteral("connected"), 5000);

    RoomDashboard dashboard;
    MqttSettings own;
    own.address = broker.url();
    own.user = user;
    own.password = password;
    QCOMPARE(dashboard.start(own), QString());
    RoomWindow view(dashboard);
    view.show();
    QVERIFY2(view.windowTitle().contains(user + QStringLiteral(" at ") + broker.url()), qPrintable(view.windowTitle()));
    QTreeWidget *tree = view.RoomDesksTree();
    if (password == QLatin1String("wrong")) {
        auto *state = view.findChild<QLabel *>(QStringLiteral("RoomStateLabel"));
        QTRY_VERIFY2_WITH_TIMEOUT(state->text().contains(QLatin1String("not on the broker")), qPrintable(state->text()),
                                  5000);
        QVERIFY(!view.RoomStopPB()->isEnabled());
        QTest::qWait(300);
        QCOMPARE(tree->topLevelItemCount(), 0);
        return;
    }
    const auto deskItem = [tree] {
        const auto found = tree->findItems(QStringLiteral("quorvel/desk1"), Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    };
    QTRY_VERIFY_WITH_TIMEOUT(deskItem() && deskItem()->childCount() == 1, 5000);
    QCOMPARE(deskItem()->text(1), QStringLiteral("online"));
    QVERIFY(view.RoomStopPB()->isEnabled());
    QTest::mouseClick(view.RoomStopPB(), Qt::LeftButton);
    if (stops) {
        QTRY_VERIFY_WITH_TIMEOUT(desk.isStopped(), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(deskItem()->text(2).startsWith(QLatin1String("stopped")), 3000);
    } else {
        // Refused by the broker, said so; the desk never heard it.
        QTRY_VERIFY_WITH_TIMEOUT(view.RoomUnconfirmedLabel()->text().contains(QLatin1String("quorvel/desk1")), 3000);
        QTest::qWait(200);
        QVERIFY(!desk.isStopped());
        QVERIFY2(view.RoomUnconfirmedLabel()->text().contains(QLatin1String("the broker refused the room's stop")),
                 qPrintable(view.RoomUnconfirmedLabel()->text()));
    }
    // No will, no status: the dashboard left no trace of its own on the broker.
    QCOMPARE(tree->topLevelItemCount(), 1);
}

QTEST_MAIN(MqttWindowTest)
#include "test_mqtt_window.moc"
