// Stored settings reach the controls at start, and Save Setting writes what the controls show.
#include "settings/Module1.h"
#include "support/Sandbox.h"
#include "ui/Window1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

// Runs the settings panel through a real Window1 and compares its controls, the text of the
// settings file and Module1::gPref. Every test begins with start(), which builds a Sandbox with a
// chosen port list, optionally writes a settings file, opens the window and waits for its
// InitTimer to stop. Qt Test calls cleanup() after each test and each data row, so no window or
// sandbox carries over.
class SettingsPanelTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void firstRunShowsTheDefaults();
    void storedSettingsAppearAtStart();
    void unshowableValuesLeaveControlsAlone_data();
    void unshowableValuesLeaveControlsAlone();
    void saveWritesWhatTheControlsShow();
    void failedSaveKeepsFileAndMemory();

private:
    void start(const QStringList &ports, const QByteArray &file = {});

    std::unique_ptr<Sandbox> sandbox;
    // QPointer turns null once the window is destroyed, so cleanup() cannot delete the same window
    // twice.
    QPointer<Window1> window;
};

// The order counts: the sandbox supplies the path of the settings file, the file must be there
// before loadSettings() runs, and the window is built before that call.
void SettingsPanelTest::start(const QStringList &ports, const QByteArray &file)
{
    sandbox = std::make_unique<Sandbox>(ports);
    // The default argument is a null array and means a first run without a file. An empty but
    // non-null array would still create one.
    if (!file.isNull()) {
        // QFile::open() does not create missing folders.
        QDir().mkpath(QFileInfo(sandbox->settingsFile()).path());
        // Closed at the end of this block, so the bytes are written out before loadSettings() is
        // called.
        QFile f(sandbox->settingsFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    window = new Window1;
    sandbox->loadSettings();
    // Keeps the event loop turning until the timer stops; without it the tests would read the
    // controls while start-up work is still pending.
    QTRY_VERIFY(!window->InitTimer()->isActive());
}

// The window goes before the sandbox, so it never outlives the surroundings it was started in.
// Deleting a null pointer is harmless if start() stopped early.
void SettingsPanelTest::cleanup()
{
    delete window.data();
    sandbox.reset();
}

// A file that cannot be opened reads as empty, so a comparison with expected text fails there.
static QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void SettingsPanelTest::firstRunShowsTheDefaults()
{
    start({"P1", "P2"});
    QCOMPARE(window->BaudPM()->currentText(), QStringLiteral("9600"));
    QCOMPARE(window->BitsPM()->currentText(), QStringLiteral("8"));
    QCOMPARE(window->ParityPM()->currentText(), QStringLiteral("No"));
    QCOMPARE(window->StopPM()->currentText(), QStringLiteral("1"));
    QVERIFY(window->RoboSelectRB(0)->isChecked());
    QCOMPARE(window->PortPM()->currentText(), QStringLiteral("P1"));
    QCOMPARE(window->ConnectPB()->text(), QStringLiteral("Connect"));
    // start() wrote no file here, so one that exists now was made during start-up.
    QVERIFY(QFile::exists(sandbox->settingsFile()));
}

void SettingsPanelTest::storedSettingsAppearAtStart()
{
    // Keys and values take alternate lines, and rows count from 0: Baud 13 is the fourteenth row,
    // 921600.
    start({"P1", "P2", "P3"},
          "ConnectType\n1\nBaud\n13\nParity\n2\nBits\n2\nStopBits\n2\nXon\nTrue\nCTS\nFalse\nDTR\nTrue\n"
          "PortName\nP3\n");
    QVERIFY(window->RoboSelectRB(1)->isChecked());
    QVERIFY(!window->RoboSelectRB(0)->isChecked());
    QCOMPARE(window->BaudPM()->currentText(), QStringLiteral("921600"));
    QCOMPARE(window->ParityPM()->currentText(), QStringLiteral("Even"));
    QCOMPARE(window->BitsPM()->currentText(), QStringLiteral("7"));
    QCOMPARE(window->StopPM()->currentText(), QStringLiteral("2"));
    QVERIFY(window->XonCB()->isChecked());
    QVERIFY(!window->CtsCB()->isChecked());
    QVERIFY(window->DtrCB()->isChecked());
    QCOMPARE(window->PortPM()->currentText(), QStringLiteral("P3"));

    // A later Scan keeps the chosen port while it is listed, and falls back to the
    // first row once it is gone.
    window->PushButton1()->click();
    QCOMPARE(window->PortPM()->currentText(), QStringLiteral("P3"));
    sandbox->setSystemPorts({"P1", "P2"});
    window->PushButton1()->click();
    QCOMPARE(window->PortPM()->currentText(), QStringLiteral("P1"));
}

void SettingsPanelTest::unshowableValuesLeaveControlsAlone_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("shown"); // baud, parity, bits, stop, robot, port
    // Design-time rows stay where the stored row does not exist; keys not in the
    // file show their defaults.
    QTest::newRow("rows past the end") << QByteArray("Baud\n14\nParity\n3\nBits\n4\nStopBits\n3\n")
                                       << QStringList{"2400", "No", "8", "1", "ROBOXERO", "P1"};
    // QComboBox takes -1 as "nothing selected" and would show an empty text, so 2400 proves that
    // the stored value was not passed on.
    QTest::newRow("negative rows") << QByteArray("Baud\n-1\nParity\n-2\nBits\n-1\nStopBits\n-7\n")
                                   << QStringList{"2400", "No", "8", "1", "ROBOXERO", "P1"};
    // The two robots are 0 and 1, making 2 the first number past the end. Baud is absent from this
    // file, hence 9600 and not 2400.
    QTest::newRow("no such robot") << QByteArray("ConnectType\n2\n")
                                   << QStringList{"9600", "No", "8", "1", "ROBOXERO", "P1"};
    QTest::newRow("negative robot") << QByteArray("ConnectType\n-1\n")
                                    << QStringList{"9600", "No", "8", "1", "ROBOXERO", "P1"};
    QTest::newRow("port not present") << QByteArray("PortName\nP9\n")
                                      << QStringList{"9600", "No", "8", "1", "ROBOXERO", "P1"};
}

void SettingsPanelTest::unshowableValuesLeaveControlsAlone()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, shown);
    start({"P1", "P2"}, file);
    // Button 1's text is also used when neither button is checked.
    const QString robot =
        window->RoboSelectRB(0)->isChecked() ? window->RoboSelectRB(0)->text() : window->RoboSelectRB(1)->text();
    QCOMPARE((QStringList{window->BaudPM()->currentText(), window->ParityPM()->currentText(),
                          window->BitsPM()->currentText(), window->StopPM()->currentText(), robot,
                          window->PortPM()->currentText()}),
             shown);
}

void SettingsPanelTest::saveWritesWhatTheControlsShow()
{
    // SerialPort and the three lines after it match no control on the panel; they are there to
    // show that a save keeps them.
    start({"P1", "P2"}, "SerialPort\nP0\nin\nout\nPortName\nP2\n");
    window->RoboSelectRB(1)->setChecked(true);
    window->BaudPM()->setCurrentIndex(13);
    window->BitsPM()->setCurrentIndex(2);
    window->ParityPM()->setCurrentIndex(2);
    window->StopPM()->setCurrentIndex(2);
    window->XonCB()->setChecked(true);
    window->SaveSettingPB()->click();
    // The SerialPort lines stay on top and the panel's own keys follow in a fixed order, so
    // PortName moves to the end. P2 was selected from the stored file; CTS and DTR were left
    // unchecked.
    const QByteArray expected = "SerialPort\nP0\nin\nout\nConnectType\n1\nBaud\n13\nParity\n2\nBits\n2\nStopBits\n2\n"
                                "Xon\nTrue\nCTS\nFalse\nDTR\nFalse\nPortName\nP2\n";
    QCOMPARE(readFile(sandbox->settingsFile()), expected);
    // A successful save updates the settings in memory as well as the file.
    QCOMPARE(Module1::gPref->mBaud, 13);

    // Saving again writes the same file.
    window->SaveSettingPB()->click();
    // The kept SerialPort lines must not pile up with each save.
    QCOMPARE(readFile(sandbox->settingsFile()), expected);

    // With no port listed the saved name is empty.
    sandbox->setSystemPorts({});
    window->PushButton1()->click();
    window->SaveSettingPB()->click();
    // The key keeps its value line even when that is empty, so the pairing of lines holds.
    QVERIFY(readFile(sandbox->settingsFile()).endsWith("PortName\n\n"));
}

void SettingsPanelTest::failedSaveKeepsFileAndMemory()
{
    start({"P1"});
    const QString path = sandbox->settingsFile();
    const QByteArray before = readFile(path);
    // A folder where the new file must go: no rename can replace it, even for root.
    const QString blocked = path + QStringLiteral(".blocked");
    // The real file is moved aside under another name, which frees its path for the folder and
    // keeps its bytes for the last comparison.
    QVERIFY(QFile::rename(path, blocked));
    QVERIFY(QDir().mkdir(path));
    window->BaudPM()->setCurrentIndex(10);
    window->SaveSettingPB()->click();
    // Row 3 is the default, 9600; the row 10 chosen above must not reach memory when the file
    // could not be written.
    QCOMPARE(Module1::gPref->mBaud, 3);
    // The user is told which file and why, instead of it looking saved.
    QMessageBox *box = window->findChild<QMessageBox *>();
    QVERIFY(box);
    // click() has returned while the box is still open, so the message does not block its caller.
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QVERIFY2(box->text().contains(path), qPrintable(box->text()));
    QVERIFY2(box->text().contains(QStringLiteral("folder")), qPrintable(box->text()));
    box->close();
    // rmdir() removes only an empty folder, so this also shows that the failed save left nothing
    // inside. It has to come before the rename, since QFile::rename() does not overwrite an
    // existing target.
    QVERIFY(QDir().rmdir(path));
    QVERIFY(QFile::rename(blocked, path));
    QCOMPARE(readFile(path), before);
}

// Supplies a main() that creates the application object before any test builds a widget.
QTEST_MAIN(SettingsPanelTest)
#include "test_settings_panel.moc"
