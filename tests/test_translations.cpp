// The translations: each one complete for the code as it is, and the main window's own
// captions and the menus reading the same whatever the desktop's language.
#include "broker/MqttRoom.h"
#include "broker/MqttSettings.h"
#include "control/ClientSession.h"
#include "control/ControlCore.h"
#include "input/PadMapper.h"
#include "motion/MotionLibrary.h"
#include "robot/RobotFleet.h"
#include "serial/OpenFailure.h"
#include "settings/AppFiles.h"
#include "robot/RobotFleet.h"
#include "support/Mosquitto.h"
#include "robot/UserNotices.h"
#include "support/Sandbox.h"
#include "ui/MenuBar1.h"
#include "ui/MotionsWindow.h"
#include "ui/NetworkRobotDialog.h"
#include "ui/RobotsWindow.h"
#include "ui/Translations.h"
#include "ui/Window1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <QtTest>

namespace {
// One message of a .ts file. Context and source together identify it: the same source text in two
// contexts makes two messages, which may be translated differently.
struct TsEntry
{
    QString context;
    QString source;
    QString translation;
    QString type; // "unfinished", "vanished", "obsolete" or empty
};

// Reads the file as a stream, carrying the latest context name forward to the messages under it.
// An entry is appended when its translation element is met, so a message without that element
// yields none. On failure the reason goes into *error; on success *error is left as it was, so the
// caller passes in an empty string and checks it afterwards.
QList<TsEntry> readTs(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QList<TsEntry> entries;
    QXmlStreamReader xml(&file);
    QString context;
    TsEntry entry;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        // In a .ts file the name element holds the context, and comes before that context's
        // messages.
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("message"))
            entry = TsEntry{context, {}, {}, {}};
        else if (xml.name() == QLatin1String("source"))
            entry.source = xml.readElementText();
        else if (xml.name() == QLatin1String("translation")) {
            // The attribute is taken before the text: readElementText moves the reader on to the
            // end tag, where the start tag's attributes are gone.
            entry.type = xml.attributes().value(QLatin1String("type")).toString();
            // A message with plural forms keeps them in child elements; without
            // IncludeChildElements the reader would raise an error on the first of them.
            entry.translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            entries << entry;
        }
    }
    // atEnd() is also true after a parse error, so the loop alone cannot tell a broken file from a
    // finished one. The entries read before the fault are still returned.
    if (xml.hasError())
        *error = xml.errorString();
    return entries;
}

// The main window's own captions, as they read in every language.
QStringList givenCaptions(Window1 &window)
{
    // Every caption is kept as "name=text", for instance "ConnectPB=Connect", so a failed
    // comparison shows which widget differs and not just which words.
    QStringList captions{QStringLiteral("title=") + window.windowTitle()};
    for (int i : {0, 1})
        captions << QStringLiteral("RoboSelectRB%1=").arg(i) + window.RoboSelectRB(i)->text();
    // Looked up by object name as QAbstractButton, which covers push buttons and check boxes
    // alike. A name that is not found gives "(none)" instead of a null dereference.
    for (const char *name : {"SaveSettingPB", "PushButton1", "ConnectPB",
                             "PushButton2", "CtsCB", "DtrCB", "XonCB"}) {
        auto *button = window.findChild<QAbstractButton *>(QLatin1String(name));
        captions << QLatin1String(name) + QLatin1Char('=') + (button ? button->text() : QStringLiteral("(none)"));
    }
    for (const char *name : {"StaticText1", "StaticText2", "StaticText3", "StaticText4", "StaticText5"}) {
        auto *label = window.findChild<QLabel *>(QLatin1String(name));
        captions << QLatin1String(name) + QLatin1Char('=') + (label ? label->text() : QStringLiteral("(none)"));
    }
    auto *bar = qobject_cast<QMenuBar *>(window.menuWidget());
    if (!bar)
        return captions << QStringLiteral("(no menu bar)");
    // Takes the menu titles and the items directly under them; the items of a submenu further down
    // are not visited.
    for (QAction *menu : bar->actions()) {
        captions << menu->objectName() + QLatin1Char('=') + menu->text();
        if (menu->menu()) {
            for (QAction *item : menu->menu()->actions())
                captions << item->objectName() + QLatin1Char('=') + item->text();
        }
    }
    return captions;
}

// Brings about a fault in a window of the first robot's desk; returns what the window says of it.
using WindowFault = std::function<QString(Window1 &first)>;

// Renames the second robot in the Robots window; the refusal's box's words.
QString renameInRobotsWindow(Window1 &first, const QString &name)
{
    RobotFleet *fleet = first.Fleet();
    // The rename below works on table row 1, which needs a second robot. addRobot returns
    // something empty on success, so a non-empty result means there is no such row to edit.
    if (fleet->robots().size() < 2 && !fleet->addRobot(QStringLiteral("2"), QString(), RobotModel::Xero).isEmpty())
        return QStringLiteral("(no second robot)");
    RobotsWindow *robots = RobotsWindow::open(*fleet);
    QString said;
    // Must be set before the rename: the refusal's box is modal and holds setText() up in its own
    // event loop. The timer fires inside that loop, copies the box's words and closes it, which
    // lets setText() return.
    QTimer::singleShot(0, [&said] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            said = box->text();
            box->close();
        }
    });
    // Changing the item's text takes the place of the user's edit in the table; the refusal comes
    // up from within this call.
    robots->RobotsTable()->item(1, RobotsWindow::NameColumn)->setText(name);
    delete robots;
    return said;
}

// Renames motion "walk" in the Motions window; what the window says of the refusal.
QString renameMotion(Window1 &first, const QString &name)
{
    // Triggers the menu's action, as a user would, and then asks for the window it opened. The
    // motion "walk" has to be in the library by now; the test writes its file before the window is
    // made.
    first.ToolsMotions()->trigger();
    MotionsWindow *motions = first.motionsWindow();
    if (!motions)
        return QStringLiteral("(no Motions window)");
    motions->select(QStringLiteral("walk"));
    QTreeWidgetItem *item = motions->MotionList()->currentItem();
    if (!item)
        return QStringLiteral("(no motion walk)");
    // The new text in column 0 is the rename itself. The status text is read straight after, so
    // the refusal has to be shown within this call.
    item->setText(0, name);
    return motions->StatusText()->text();
}

// What the Robots window says of the robots file.
QString robotsFileWords(Window1 &first)
{
    // The fault is already there when this runs: the test writes the robots file and loads it into
    // the fleet first, so opening the window is enough to see the words.
    RobotsWindow *robots = RobotsWindow::open(*first.Fleet());
    const QString said = robots->RobotsFileLabel()->text();
    delete robots;
    return said;
}

// Plays motion "walk" in the Motions window on the first robot and a second, neither
// connected; what the window says of the refusal.
QString playOnTwo(Window1 &first)
{
    // The second robot makes the play one on several robots. Since neither has an open port, the
    // refusal names both, as in "not connected: 1, 2".
    if (!first.Fleet()->addRobot(QStringLiteral("2"), QString(), RobotModel::Zak).isEmpty())
        return QStringLiteral("(no second robot)");
    first.ToolsMotions()->trigger();
    MotionsWindow *motions = first.motionsWindow();
    // Both rows are used by index below, so a shorter list has to be turned away here.
    if (!motions || motions->RobotList()->count() < 2)
        return QStringLiteral("(no robots to tick)");
    motions->RobotList()->item(0)->setCheckState(Qt::Checked);
    motions->RobotList()->item(1)->setCheckState(Qt::Checked);
    motions->select(QStringLiteral("walk"));
    motions->PlayPB_Action();
    return motions->StatusText()->text();
}

// A motion file with a step that is no button, as the Motions window shows it when chosen.
QString brokenMotionWords(Window1 &first)
{
    QFile file(QDir(MotionLibrary::folder()).filePath(QStringLiteral("bad.motion")));
    if (!file.open(QIODevice::WriteOnly) || file.write("# quorvel motion 1\n0 jump\n") < 0)
        return QStringLiteral("(bad.motion not written)");
    // Closing flushes the text to the disk; reload() might otherwise find an empty file.
    file.close();
    // The library has to know of the new file before "bad" can be selected in the window.
    first.Motions()->reload();
    first.ToolsMotions()->trigger();
    MotionsWindow *motions = first.motionsWindow();
    if (!motions)
        return QStringLiteral("(no Motions window)");
    motions->select(QStringLiteral("bad"));
    return motions->ErrorText()->text();
}

// A real broker with another desk on the first robot's prefix; ended before the window goes.
struct TwoDesksOnAPrefix
{
    // The order of the members matters: they are destroyed from last to first, so otherFleet
    // outlives the room that holds a reference to it, and the broker goes last.
    Mosquitto broker;
    RobotFleet otherFleet;
    std::unique_ptr<MqttRoom> other;
    std::unique_ptr<MqttRoom> room;
    ~TwoDesksOnAPrefix()
    {
        // Both rooms go while the broker still runs. This room works on the window's own fleet, so
        // the whole struct has to be reset before that window is deleted.
        room.reset();
        other.reset();
    }
};
// Kept outside the helper that fills it, because the script's status request comes after the
// helper has returned and still needs the live rooms to report the problem. cleanup() resets it.
std::unique_ptr<TwoDesksOnAPrefix> twoDesks;

// What the Robots window says of the broker with another desk on the same prefix.
QString brokerProblemWords(Window1 &first)
{
    twoDesks = std::make_unique<TwoDesksOnAPrefix>();
    // The reasons given here and below become the window's supposed words. They do not hold the
    // expected Japanese, so the row fails and prints them with the end of the broker's log.
    if (!twoDesks->broker.start())
        return QStringLiteral("(no broker) ") + twoDesks->broker.logTail();
    // Both rooms get this same struct, and so the same broker and the same prefix: that is the
    // clash being brought about.
    MqttSettings s;
    s.on = true;
    s.address = twoDesks->broker.url();
    s.prefix = QStringLiteral("quorvel/desk1");
    s.drive = true;
    twoDesks->other = std::make_unique<MqttRoom>(twoDesks->otherFleet);
    twoDesks->other->apply(s);
    // The other desk is fully connected before this one starts, so it is already on the prefix
    // when this one arrives. qWaitFor keeps the event loop running, which the connection needs,
    // for up to 5 seconds.
    if (!QTest::qWaitFor([] { return twoDesks->other->stateName() == QLatin1String("connected"); }, 5000))
        return QStringLiteral("(the other desk did not connect) ") + twoDesks->broker.logTail();
    twoDesks->room = std::make_unique<MqttRoom>(*first.Fleet());
    twoDesks->room->apply(s);
    // The problem is learnt over the broker and takes a while; the window is opened once there is
    // something to show.
    if (!QTest::qWaitFor([] { return !twoDesks->room->problem().isEmpty(); }, 5000))
        return QStringLiteral("(no problem seen) ") + twoDesks->broker.logTail();
    RobotsWindow *robots = RobotsWindow::open(*first.Fleet());
    const QString said = robots->BrokerProblemLabel()->text();
    delete robots;
    return said;
}

// Types a bridge's host into the network robot dialog; what the dialog says of it.
QString typeBridgeHost(Window1 &first, const QString &host)
{
    NetworkRobotDialog *dialog = NetworkRobotDialog::open(&first);
    // The dialog's fields are found by object name, so renaming one there ends in "(no host
    // field)" here.
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("NetworkHostEF"));
    auto *shown = dialog->findChild<QLabel *>(QStringLiteral("NetworkAddressLabel"));
    if (!field || !shown)
        return QStringLiteral("(no host field)");
    // The dialog checks the host as its text changes, so the label can be read at once, without
    // pressing a button.
    field->setText(host);
    const QString said = shown->text();
    dialog->close();
    return said;
}

// What a script reads for the request: the error of a refusal, else the whole reply.
QString scriptReads(RobotFleet &fleet, const QByteArray &request)
{
    // Speaks to the command core through a session of its own, without a socket: the request goes
    // in through receive() and the reply comes back through the send signal before receive()
    // returns.
    ControlCore *core = ControlCore::of(fleet);
    if (!core)
        return QStringLiteral("(no command core)");
    ClientSession script(*core->dispatcher());
    QByteArray reply;
    QObject::connect(&script, &ClientSession::send, [&reply](const QByteArray &line) {
        // The first line that is not empty is kept; whatever the session sends after it is
        // ignored.
        if (reply.isEmpty())
            reply = line.trimmed();
    });
    // Requests are lines, so the newline ends this one.
    script.receive(request + '\n');
    const QJsonObject o = QJsonDocument::fromJson(reply).object();
    // An error is returned decoded, so its quotes read plainly, as in: named "1". A reply without
    // an error, such as that of status, is returned as raw JSON, where quotes would be escaped;
    // the rows that read such replies expect words without quotes.
    return o.contains(QLatin1String("error")) ? o.value(QLatin1String("error")).toString() : QString::fromUtf8(reply);
}
} // namespace

// Lets the function type travel in a QTest data column and come back through QFETCH. It has to be
// at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(WindowFault)

class TranslationsTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function, and after each row of one with data, also when
    // a check has failed and returned early. The tests therefore leave their windows and languages
    // to it.
    void cleanup();
    void everyTranslationIsComplete_data();
    void everyTranslationIsComplete();
    void theWindowsOwnCaptionsReadTheSameInEveryLocale_data();
    void theWindowsOwnCaptionsReadTheSameInEveryLocale();
    void englishMenusAreOptInAndKept();
    void scriptsReadEnglishWhereTheUserReadsJapanese();
    void aFaultReadsJapaneseInItsWindowAndEnglishToScripts_data();
    void aFaultReadsJapaneseInItsWindowAndEnglishToScripts();
    void stopAllWordsGoWithResume();
    void padMappingPromptsReadInTheUsersLanguage();
    void noControlSocketSaysWhyInTheUsersLanguage();

private:
    std::unique_ptr<Sandbox> sandbox;
    // A QPointer turns null when the window is deleted, so a test may delete its window itself and
    // cleanup() can still delete what this holds.
    QPointer<Window1> window;
};

void TranslationsTest::cleanup()
{
    // The room in here refers to the window's fleet, so it goes before the window does. The window
    // in turn goes before its sandbox.
    twoDesks.reset();
    delete window.data();
    sandbox.reset();
    // The menu language and the installed translation belong to the process, not to a window. Left
    // as they were, they would carry over into the next row; an empty path brings the menus back
    // as built.
    MenuBar1::loadMenuLanguage(QString());
    Translations::install(QLocale::c());
}

void TranslationsTest::everyTranslationIsComplete_data()
{
    QTest::addColumn<QString>("ts");
    const QDir folder(QStringLiteral(QUORVEL_SOURCE_DIR "/translations"));
    const QStringList files = folder.entryList({QStringLiteral("*.ts")}, QDir::Files);
    // With no files there would be no rows, and the test would have nothing to check.
    QVERIFY(!files.isEmpty());
    for (const QString &name : files)
        QTest::newRow(qPrintable(name)) << folder.filePath(name);
}

// Works in two halves. First every entry of the translation must be finished; then lupdate gathers
// the texts from the sources into a new file, and each of those must have an entry in the
// translation. An entry whose text has left the code is caught in the first half, if it is marked
// vanished or obsolete.
void TranslationsTest::everyTranslationIsComplete()
{
    QFETCH(QString, ts);
    QString error;
    const QList<TsEntry> entries = readTs(ts, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!entries.isEmpty());
    QStringList unfinished;
    QSet<QString> translated;
    for (const TsEntry &entry : entries) {
        // A finished entry carries no type, so any type at all counts against it, as does a
        // translation of nothing but spaces.
        if (!entry.type.isEmpty() || entry.translation.trimmed().isEmpty())
            unfinished << entry.context + QStringLiteral(": ") + entry.source;
        // The line break keeps the two parts apart: without it, context "A" with source "Bc" and
        // context "AB" with source "c" would give the same key.
        translated.insert(entry.context + QLatin1Char('\n') + entry.source);
    }
    QVERIFY2(unfinished.isEmpty(), qPrintable(QStringLiteral("unfinished:\n") + unfinished.join(QLatin1Char('\n'))));

    // The code's texts as they are now, gathered afresh: each must have its entry.
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString fresh = scratch.filePath(QStringLiteral("fresh.ts"));
    QStringList arguments{QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
                          QStringLiteral("-extensions"), QStringLiteral("cpp,h")};
    // The folders whose texts must be translated. Texts in a folder that is not listed here are
    // not gathered, so a new folder with words for the user has to be added.
    for (const char *folder : {"app", "ui", "input", "pad", "robot", "settings", "serial", "broker", "motion", "remote"})
        arguments << QStringLiteral(QUORVEL_SOURCE_DIR "/") + QLatin1String(folder);
    // The output file does not exist yet, so what lupdate writes there comes from the sources
    // alone and not from older entries.
    arguments << QStringLiteral("-I") << QStringLiteral(QUORVEL_SOURCE_DIR) << QStringLiteral("-ts") << fresh;
    QProcess lupdate;
    // Merged, so that readAll() below also returns what lupdate wrote to its error stream.
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QStringLiteral(QUORVEL_LUPDATE), arguments);
    // Also false when lupdate could not be started at all, not just when the two minutes are over.
    const bool ended = lupdate.waitForFinished(120000);
    if (!ended) {
        lupdate.kill();
        lupdate.waitForFinished();
    }
    const QByteArray output = lupdate.readAll();
    // The exit code means something only after a normal exit, so that is checked first. The last
    // 2000 bytes of the output are enough to show why it failed.
    QVERIFY2(ended && lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0, output.right(2000).constData());
    QStringList missing;
    // The type is not looked at here: in a newly gathered file the entries are all still
    // unfinished.
    for (const TsEntry &entry : readTs(fresh, &error)) {
        if (!translated.contains(entry.context + QLatin1Char('\n') + entry.source))
            missing << entry.context + QStringLiteral(": ") + entry.source;
    }
    // Checked before the list: a file that could not be read gives no entries, and so an empty
    // list of missing ones that would pass.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in ") + ts + QStringLiteral(":\n") + missing.join(QLatin1Char('\n'))));
}

void TranslationsTest::theWindowsOwnCaptionsReadTheSameInEveryLocale_data()
{
    QTest::addColumn<QString>("locale");
    // What Translations::install() is to return for the locale, and with it whether the translated
    // part of the window changes.
    QTest::addColumn<bool>("translated");
    QTest::newRow("C") << QStringLiteral("C") << false;
    QTest::newRow("en_US") << QStringLiteral("en_US") << false;
    QTest::newRow("ja_JP") << QStringLiteral("ja_JP") << true;
}

void TranslationsTest::theWindowsOwnCaptionsReadTheSameInEveryLocale()
{
    QFETCH(QString, locale);
    QFETCH(bool, translated);
    sandbox = std::make_unique<Sandbox>();

    // The first window, made without a translation, gives the captions to compare with. The second
    // is made after the row's language is installed, so its texts are built under that language.
    Translations::install(QLocale::c());
    window = new Window1;
    const QStringList asBuilt = givenCaptions(*window);
    // Taken as the counterexample: a text that does follow the language, which shows that the
    // translation really was in effect while the captions stayed.
    const QString portName = window->PortPM()->accessibleName();
    delete window.data();

    QCOMPARE(Translations::install(QLocale(locale)), translated);
    window = new Window1;
    QCOMPARE(givenCaptions(*window), asBuilt);
    // The rest of what the window says does follow the language.
    QCOMPARE(window->PortPM()->accessibleName() != portName, translated);

    // Comparing two windows would not notice a caption that is wrong in both, so a few are held to
    // their exact words. The menus are Japanese even in the C locale.
    QVERIFY(asBuilt.contains(QStringLiteral("title=Quorvel for XERO & ZAK")));
    QVERIFY(asBuilt.contains(QStringLiteral("ConnectPB=Connect")));
    QVERIFY(asBuilt.contains(QStringLiteral("StaticText5=Stop Bits: ")));
    QVERIFY(asBuilt.contains(QString::fromUtf8("FileMenu=ファイル")));
    QVERIFY(asBuilt.contains(QString::fromUtf8("EditSelectAll=すべてを選択")));
}

void TranslationsTest::englishMenusAreOptInAndKept()
{
    sandbox = std::make_unique<Sandbox>();
    sandbox->loadSettings();
    // The menu language has a file of its own, whose path is derived from that of the settings
    // file.
    const QString file = AppFiles::menuLanguage(sandbox->settingsFile());
    QVERIFY(!file.isEmpty());
    // Nothing is written until the user chooses, and loading a file that is not there leaves the
    // menus as built.
    QVERIFY(!QFile::exists(file));
    MenuBar1::loadMenuLanguage(file);
    window = new Window1;
    QAction *option = window->menuWidget()->findChild<QAction *>(QStringLiteral("ToolsEnglishMenus"));
    QVERIFY(option && option->isCheckable());
    QVERIFY(!option->isChecked());
    QCOMPARE(window->FileMenu()->text(), QString::fromUtf8("ファイル"));

    // One trigger has to do three things: change the menus of the open window, tick the option and
    // write "en" to the file.
    option->trigger();
    QCOMPARE(window->FileMenu()->text(), QStringLiteral("File"));
    QCOMPARE(window->FileQuit()->text(), QStringLiteral("Quit"));
    QCOMPARE(window->EditSelectAll()->text(), QStringLiteral("Select All"));
    QCOMPARE(window->ToolsStopAll()->text(), QStringLiteral("Stop All"));
    // The main window's own captions are not menus: they stay.
    QCOMPARE(window->ConnectPB()->text(), QStringLiteral("Connect"));
    QFile kept(file);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll().trimmed(), QByteArray("en"));
    kept.close();

    // The next run reads it back; switching off brings the menus back as built.
    MenuBar1::loadMenuLanguage(QString());
    // Loading an empty path changes the menus of the window already open, so a single window can
    // play the part of the next run too.
    QCOMPARE(window->FileMenu()->text(), QString::fromUtf8("ファイル"));
    MenuBar1::loadMenuLanguage(file);
    QCOMPARE(window->EditMenu()->text(), QStringLiteral("Edit"));
    // The tick has to follow what was loaded; the trigger below would otherwise switch the wrong
    // way.
    QVERIFY(option->isChecked());
    option->trigger();
    QCOMPARE(window->EditMenu()->text(), QString::fromUtf8("編集"));
    QCOMPARE(window->EditClear()->text(), QString::fromUtf8("削除"));
    // Read from the file once more: the menus stay Japanese, so switching off was saved as well
    // and not just shown.
    MenuBar1::loadMenuLanguage(file);
    QCOMPARE(window->ToolsMenu()->text(), QString::fromUtf8("ツール"));
}

void TranslationsTest::scriptsReadEnglishWhereTheUserReadsJapanese()
{
    // Made once, before any language is installed. The same object is asked for its words under
    // both languages, so they have to be put together when asked for and not when it is made.
    const OpenFailure failure = OpenFailure::usedByRobot(QStringLiteral("/dev/ttyUSB7"), QStringLiteral("Left"));
    Translations::install(QLocale::c());
    const QString english = failure.text();
    QCOMPARE(failure.text(OpenFailure::Words::UserLanguage), english);

    QVERIFY(Translations::install(QLocale(QStringLiteral("ja_JP"))));
    // Without an argument text() gives the English words whatever is installed; the user's
    // language has to be asked for.
    QCOMPARE(failure.text(), english);
    const QString japanese = failure.text(OpenFailure::Words::UserLanguage);
    // The port and the robot's name have to come through the translation unchanged, which a
    // translation that lost a placeholder would fail.
    QVERIFY2(japanese != english && japanese.contains(QStringLiteral("/dev/ttyUSB7"))
                 && japanese.contains(QStringLiteral("Left")),
             qPrintable(japanese));
}

void TranslationsTest::aFaultReadsJapaneseInItsWindowAndEnglishToScripts_data()
{
    // Each row brings about one fault twice, by hand in a window and by a script's request. The
    // Japanese and English columns hold parts of the words, not the whole, since they are looked
    // for with contains(). An empty robotsFile means that none is written.
    QTest::addColumn<WindowFault>("inWindow");
    QTest::addColumn<QString>("japanese");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QByteArray>("robotsFile");
    // A robot's name checked below the window, in the Robots window and in add-robot.
    QTest::newRow("a name that begins with a space")
        << WindowFault([](Window1 &first) { return renameInRobotsWindow(first, QStringLiteral(" red")); })
        << QString::fromUtf8("ロボットの名前の先頭と末尾には空白を置けません")
        << QByteArray(R"({"cmd":"add-robot","name":" red"})")
        << QStringLiteral("a robot's name cannot begin or end with a space") << QByteArray();
    // The fleet's own refusal: the name is taken.
    QTest::newRow("a name another robot has")
        << WindowFault([](Window1 &first) { return renameInRobotsWindow(first, QStringLiteral("1")); })
        << QString::fromUtf8("「1」という名前のロボットはすでにあります")
        << QByteArray(R"({"cmd":"add-robot","name":"1"})") << QStringLiteral("there is already a robot named \"1\"")
        << QByteArray();
    // A motion's name checked by the motion library: renamed in its window, recorded by a script.
    QTest::newRow("a motion's name that starts with a dot")
        << WindowFault([](Window1 &first) { return renameMotion(first, QStringLiteral(".walk")); })
        << QString::fromUtf8("名前はドットで始められません")
        << QByteArray(R"({"cmd":"record","action":"start","name":".walk"})")
        << QStringLiteral("a name cannot start with a dot") << QByteArray();
    // The fleet's refusal of a play on several robots.
    QTest::newRow("a play on robots not connected")
        << WindowFault(playOnTwo) << QString::fromUtf8("接続していません: 1, 2")
        << QByteArray(R"({"cmd":"play","name":"walk","robots":["1","2"]})") << QStringLiteral("not connected: 1, 2")
        << QByteArray();
    // The broker's words of what this desk cannot do there: the Robots window, the status reply.
    QTest::newRow("another desk on the broker's prefix")
        << WindowFault(brokerProblemWords) << QString::fromUtf8("接頭辞 quorvel/desk1 を使っています")
        << QByteArray(R"({"cmd":"status"})") << QStringLiteral("is on the prefix quorvel/desk1 too")
        << QByteArray();
    // A motion file's fault: the Motions window's words of the chosen motion, the play reply.
    QTest::newRow("a motion file's step that is no button")
        << WindowFault(brokenMotionWords) << QString::fromUtf8("bad.motion、2 行目: \"jump\" はボタンではありません")
        << QByteArray(R"({"cmd":"play","name":"bad"})")
        << QStringLiteral("bad.motion, line 2: \"jump\" is not a button") << QByteArray();
    // A port's name checked in the serial layer: the network robot dialog and connect.
    QTest::newRow("a bridge's host with a space")
        << WindowFault([](Window1 &first) { return typeBridgeHost(first, QStringLiteral("my bridge")); })
        << QString::fromUtf8("ホスト名に「 」が含まれています")
        << QByteArray(R"({"cmd":"connect","port":"tcp://my bridge:23"})") << QStringLiteral("the host name holds \" \"")
        << QByteArray();
    // A line of the robots file the fleet cannot use: the Robots window's box, the robots reply.
    QTest::newRow("a robots file's line of two fields")
        << WindowFault(robotsFileWords) << QString::fromUtf8("タブ区切りの欄が 2 個あり")
        << QByteArray(R"({"cmd":"robots"})")
        << QStringLiteral("it has 2 tab-separated fields, not the 4 of a robot (name, colour, model, port)")
        << QByteArray("red\t#ff0000\n");
}

void TranslationsTest::aFaultReadsJapaneseInItsWindowAndEnglishToScripts()
{
    QFETCH(WindowFault, inWindow);
    QFETCH(QString, japanese);
    QFETCH(QByteArray, request);
    QFETCH(QString, english);
    QFETCH(QByteArray, robotsFile);
    sandbox = std::make_unique<Sandbox>();
    sandbox->loadSettings();
    // Written before loadRobots() below, which is what finds the faulty line.
    if (!robotsFile.isEmpty()) {
        QFile file(AppFiles::robots(AppFiles::settingsFile()));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(robotsFile) == robotsFile.size());
    }
    // Every row gets this motion, though just some of them use it: up at 0, release at 400.
    QVERIFY(sandbox->writeMotion(QStringLiteral("walk"), "# quorvel motion 1\n0 up\n400 release\n"));
    // Installed before the window is made, so that texts set while it is built are Japanese too.
    QVERIFY(Translations::install(QLocale(QStringLiteral("ja_JP"))));
    window = new Window1;
    window->Fleet()->loadRobots(AppFiles::robots(AppFiles::settingsFile()));

    // The window goes first because the script's request relies on what it leaves behind: robot
    // "2" for the play on two, the file bad.motion, or the two desks on the broker.
    const QString shown = inWindow(*window);
    QVERIFY2(shown.contains(japanese), qPrintable(shown));
    // Words that held both languages would pass the check above, so the English ones must be
    // absent too.
    QVERIFY2(!shown.contains(english), qPrintable(shown));
    const QString read = scriptReads(*window->Fleet(), request);
    QVERIFY2(read.contains(english), qPrintable(read));
}

// The words STOP ALL shows, in the user's language, go again when the desk resumes.
void TranslationsTest::stopAllWordsGoWithResume()
{
    sandbox = std::make_unique<Sandbox>();
    QVERIFY(Translations::install(QLocale(QStringLiteral("ja_JP"))));
    window = new Window1;
    // Opened before the stop, so this tests that an open window follows the change and not just
    // that a new one starts out right.
    RobotsWindow *robots = RobotsWindow::open(*window->Fleet());
    window->Fleet()->stopAll();
    QCOMPARE(robots->RobotsStateLabel()->text(), QStringLiteral("停止中: 操作卓で再開してください"));
    QCOMPARE(window->StoppedLabel()->text(), QStringLiteral("停止中: 操作卓で再開してください"));
    window->Fleet()->resume();
    QCOMPARE(robots->RobotsStateLabel()->text(), QString());
    delete robots;
}

// Each step of mapping an unknown pad asks in the user's language; the log keeps English.
void TranslationsTest::padMappingPromptsReadInTheUsersLanguage()
{
    QVERIFY(Translations::install(QLocale(QStringLiteral("ja_JP"))));
    PadMapper mapper(QStringLiteral("03000000ffff00000000000000000000"), QStringLiteral("Pad"));
    QStringList untranslated;
    // skip() moves on to the next step without any pad input, so the loop passes through all the
    // prompts.
    for (; !mapper.done(); mapper.skip()) {
        const UserText prompt = mapper.prompt();
        // An empty prompt also fails: it adds an empty string, and a list with one empty string in
        // it is not empty.
        if (prompt.english().isEmpty() || prompt.shown() == prompt.english())
            untranslated << prompt.english();
    }
    QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(QLatin1Char('\n'))));
    // Once the mapping is done there is nothing left to ask.
    QVERIFY(mapper.prompt().isEmpty());
}

// The desk's notice of a control socket it could not make says why in the user's
// language; the log says it in English.
void TranslationsTest::noControlSocketSaysWhyInTheUsersLanguage()
{
    sandbox = std::make_unique<Sandbox>();
    QVERIFY(Translations::install(QLocale(QStringLiteral("ja_JP"))));
    window = new Window1;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("control"));
    QFile notSocket(path);
    // Opening for writing creates an ordinary empty file at the path where the socket should go,
    // which makes listen() fail for a known reason.
    QVERIFY(notSocket.open(QIODevice::WriteOnly));
    notSocket.close();
    ControlCore *core = ControlCore::of(*window->Fleet());
    QVERIFY(core);
    QStringList notices;
    // The notices object is shared by the whole process and outlives this test, while the lambda
    // writes to a local list. The connection is therefore cut before the test ends.
    const QMetaObject::Connection seen = connect(&UserNotices::instance(), &UserNotices::posted,
                                                 [&notices](UserNotices::Concern, const QString &text) { notices << text; });
    core->listen(path);
    disconnect(seen);
    // The notice has to be posted within listen(), and once: a second one for the same fault would
    // fail here.
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices[0].contains(QString::fromUtf8("%1 がありますが、ソケットではありません").arg(path)), qPrintable(notices[0]));
    QVERIFY2(!notices[0].contains(QLatin1String("is there and is not a socket")), qPrintable(notices[0]));
}

// These tests make real windows, so they need the QApplication that QTEST_MAIN creates.
QTEST_MAIN(TranslationsTest)
#include "test_translations.moc"
