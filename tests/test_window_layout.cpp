// The main window as a user first sees it: every control in place with its values.
#include "serial/SerialLink.h"
#include "support/Sandbox.h"
#include "ui/PadCanvas.h"
#include "ui/PictureCanvas.h"
#include "ui/Window1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

// Checks a freshly built main window against fixed tables and lists: where each control stands,
// its text, tool tip and font, what the popups hold, how focus moves and which timers run. Qt Test
// runs init() before and cleanup() after each test function, and for a data-driven test around
// each row, so no test sees what another did to the window. The _data functions fill their tables
// before init() has run, so they must not touch the window. control() and popupRows() then fetch
// one row at a time and compare it with the live widgets.
class WindowLayoutTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void windowProperties();
    void control_data();
    void control();
    void popupRows_data();
    void popupRows();
    void monitorViews();
    void canvasesNeverTakeFocus();
    void tabOrderFollowsTabIndex();
    void buildingRunsNoHandler();
    void accessorsFindEveryControl();

private:
    std::unique_ptr<Sandbox> sandbox;
    // Becomes null by itself when the window is destroyed, so cleanup() cannot delete it twice.
    QPointer<Window1> window;
};

void WindowLayoutTest::init()
{
    // The sandbox comes first, so the beep count and settings file that buildingRunsNoHandler()
    // looks at cover the whole construction of the window.
    sandbox = std::make_unique<Sandbox>();
    window = new Window1;
}

// Runs after a failed check too, since a failing QVERIFY or QCOMPARE merely returns from the test
// function. The window goes before the sandbox, the reverse of init(), so it never outlives the
// surroundings it was built in.
void WindowLayoutTest::cleanup()
{
    delete window.data();
    sandbox.reset();
}

void WindowLayoutTest::windowProperties()
{
    QCOMPARE(window->windowTitle(), QStringLiteral("Quorvel for XERO & ZAK"));
    // Measured on the central widget because the menu sits outside it: the 500 by 480 are for the
    // controls alone.
    QCOMPARE(window->centralWidget()->size(), QSize(500, 480));
    QVERIFY(window->menuWidget() && window->menuWidget()->isVisible());
    // Fixed size: no resize, no maximise; close and minimise are offered.
    QVERIFY(window->minimumSize() == window->maximumSize());
    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // init() only constructs the window, so the constructor itself has to show it.
    QVERIFY(window->isVisible());
}

// name, index (−1 for none), class, window-coordinate bounds, tab index, text, tool tip, text size
void WindowLayoutTest::control_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<int>("tabIndex");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<int>("textSize");

    // Builds one table row. An index of 0 or more goes into the row's name, so ("CtrCV", 3) is
    // reported as CtrCV(3), while −1 leaves the name bare. The order of the << values must match
    // the columns added above. A text size of 0 means the font is not checked.
    auto row = [](const char *name, int index, const char *cls, QRect r, int tab, const char *text,
                  const char *tip = "", int size = 0) {
        QTest::addRow("%s%s", name, index >= 0 ? QByteArray::number(index).prepend('(').append(')').constData() : "")
            << QString::fromLatin1(name) << index << QString::fromLatin1(cls) << r << tab << QString::fromUtf8(text)
            << QString::fromUtf8(tip) << size;
    };
    row("RoboSelectRB", 0, "RobotChoiceButton", {15, 5, 140, 20}, 0, "ROBOXERO", "", 11);
    row("RoboSelectRB", 1, "RobotChoiceButton", {180, 5, 140, 20}, 1, "ROBOZAK-I", "", 11);
    row("SaveSettingPB", -1, "QPushButton", {380, 5, 100, 20}, 2, "Save Setting", "", 11);
    row("cvs", -1, "PictureCanvas", {0, 40, 500, 440}, 3, "");
    row("Canvas2", -1, "QWidget", {156, 252, 64, 64}, 12, "");
    row("Canvas3", -1, "QWidget", {283, 252, 64, 64}, 13, "");
    row("StaticText1", -1, "QLabel", {221, 420, 27, 20}, 14, "bps", "", 10);
    row("StaticText2", -1, "QLabel", {93, 420, 40, 20}, 15, "Baud: ", "", 10);
    row("BaudPM", -1, "QComboBox", {133, 420, 80, 20}, 16, "2400", "", 10);
    row("StaticText3", -1, "QLabel", {251, 420, 33, 20}, 17, "Bits: ", "", 10);
    row("BitsPM", -1, "QComboBox", {290, 420, 50, 20}, 18, "8", "", 10);
    row("StaticText4", -1, "QLabel", {93, 446, 40, 20}, 19, "Parity: ", "", 10);
    row("ParityPM", -1, "QComboBox", {133, 446, 79, 20}, 20, "No", "", 10);
    row("StaticText5", -1, "QLabel", {224, 446, 60, 20}, 21, "Stop Bits: ", "", 10);
    row("StopPM", -1, "QComboBox", {290, 446, 50, 20}, 22, "1", "", 10);
    row("CtsCB", -1, "QCheckBox", {355, 432, 50, 20}, 23, "CTS", "", 10);
    row("DtrCB", -1, "QCheckBox", {355, 452, 50, 20}, 24, "DTR", "", 10);
    row("XonCB", -1, "QCheckBox", {355, 412, 50, 20}, 25, "XON", "", 10);
    row("PortPM", -1, "QComboBox", {38, 380, 240, 20}, 26, "", "", 12);
    row("PushButton1", -1, "QPushButton", {296, 380, 68, 20}, 27, "Scan", "", 11);
    row("ConnectPB", -1, "QPushButton", {380, 380, 80, 20}, 28, "Connect", "", 11);
    row("PushButton2", -1, "QPushButton", {214, 102, 80, 20}, 29, "NEUTRAL", "", 11);
    // The position in both arrays is the pad's index: entry 4 is "↑" at (108, 181), and gets tab
    // index 34. "□" stands at 3, 12 and 13, so a tool tip alone does not identify a pad.
    const char *tips[] = {"△", "◯", "×", "□", "↑", "↓", "→", "←", "R1", "R2", "L1", "L2", "□", "□"};
    const QRect pads[] = {{360, 180, 32, 32}, {397, 211, 32, 32}, {362, 243, 32, 32}, {326, 212, 32, 32},
                          {108, 181, 25, 36}, {108, 236, 25, 34}, {133, 214, 40, 29}, {71, 214, 36, 29},
                          {355, 141, 50, 26}, {355, 64, 50, 58},  {93, 140, 50, 26},  {93, 64, 50, 62},
                          {267, 207, 32, 16}, {199, 209, 32, 16}};
    for (int i = 0; i < 14; ++i)
        row("CtrCV", i, "PadCanvas", pads[i], 30 + i, "", tips[i]);
    // A top of −55 and a height of 26 put the lower edge at −29, above the content area, which
    // starts at 0.
    row("HexEF", -1, "QPlainTextEdit", {432, -55, 420, 26}, 4, "", "", 11);
    row("ResEF", -1, "QPlainTextEdit", {432, -55, 420, 26}, 5, "", "", 11);
}

// Gives the text a user would read on the control, whatever its class. Push buttons, radio buttons
// and check boxes all pass through QAbstractButton. A popup with nothing chosen gives an empty
// string, and so do the canvases, which match none of the casts; their rows therefore expect "".
static QString shownText(QWidget *w)
{
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    if (auto *e = qobject_cast<QPlainTextEdit *>(w))
        return e->toPlainText();
    return {};
}

void WindowLayoutTest::control()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    QFETCH(QString, className);
    QFETCH(QRect, bounds);
    QFETCH(int, tabIndex);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    QFETCH(int, textSize);

    QWidget *w = nullptr;
    // findChild() takes a name but no index, so the two indexed families go through their
    // accessors.
    if (name == QLatin1String("RoboSelectRB"))
        w = window->RoboSelectRB(index);
    else if (name == QLatin1String("CtrCV"))
        w = window->CtrCV(index);
    else
        w = window->findChild<QWidget *>(name);
    QVERIFY(w);
    // Compares the exact class, not a base class: a PadCanvas would not pass for a QWidget.
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
    // pos() is relative to the parent, so the parent does the mapping. A control at (156, 212) in
    // a parent at (0, 40) would come out at (156, 252).
    const QPoint topLeft = w->parentWidget()->mapTo(window->centralWidget(), w->pos());
    QCOMPARE(QRect(topLeft, w->size()), bounds);
    // A control without this property reads as 0, which fails in every row but that of
    // RoboSelectRB(0).
    QCOMPARE(w->property("TabIndex").toInt(), tabIndex);
    QCOMPARE(shownText(w), text);
    QCOMPARE(w->toolTip(), toolTip);
    // pointSize() is −1 for a font set in pixels, so these fonts have to be set in points.
    if (textSize)
        QCOMPARE(w->font().pointSize(), textSize);
}

void WindowLayoutTest::popupRows_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("chosen");
    QTest::newRow("BaudPM") << "BaudPM"
                            << QStringList{"2400",  "4800",  "7200",  "9600",   "14400",  "19200",  "28800",
                                           "38400", "57600", "76800", "115200", "230400", "460800", "921600"}
                            << 0;
    // The chosen column is a row number, not a value: 3 picks "8".
    QTest::newRow("BitsPM") << "BitsPM" << QStringList{"5", "6", "7", "8"} << 3;
    QTest::newRow("ParityPM") << "ParityPM" << QStringList{"No", "Odd", "Even"} << 0;
    QTest::newRow("StopPM") << "StopPM" << QStringList{"1", "1.5", "2"} << 0;
    // No port, nothing chosen: only the separator and the row that adds a network robot.
    QTest::newRow("PortPM, no ports listed") << "PortPM" << QStringList{"", "Network robot…"} << -1;
}

void WindowLayoutTest::popupRows()
{
    QFETCH(QString, name);
    QFETCH(QStringList, rows);
    QFETCH(int, chosen);
    auto *popup = window->findChild<QComboBox *>(name);
    QVERIFY(popup);
    QStringList actual;
    for (int i = 0; i < popup->count(); ++i)
        actual << popup->itemText(i);
    // Comparing whole lists also catches an extra, missing or reordered row.
    QCOMPARE(actual, rows);
    QCOMPARE(popup->currentIndex(), chosen);
}

void WindowLayoutTest::monitorViews()
{
    QPlainTextEdit *hex = window->HexEF();
    QPlainTextEdit *res = window->ResEF();
    QVERIFY(!hex->isVisible());
    QVERIFY(hex->isReadOnly());
    QVERIFY(!res->isReadOnly());
    QCOMPARE(hex->palette().color(QPalette::Base), QColor(0xDE, 0xFF, 0xF0));
    QCOMPARE(res->palette().color(QPalette::Base), QColor(Qt::white));
    // Both lie above the content area, so nobody sees them.
    QVERIFY(!window->centralWidget()->rect().intersects(res->geometry()));
    QVERIFY(window->RoboSelectRB(0)->isChecked());
    QVERIFY(!window->RoboSelectRB(1)->isChecked());
    for (QCheckBox *box : {window->CtsCB(), window->DtrCB(), window->XonCB()})
        QVERIFY(!box->isChecked());
}

// The picture and its plain areas never take the focus; the pad buttons take it from
// the keyboard only, so a click leaves the focus where the user left it.
void WindowLayoutTest::canvasesNeverTakeFocus()
{
    // The cast gives the braced list a single element type to deduce; the QList below names its
    // type and needs none.
    for (QWidget *c : {static_cast<QWidget *>(window->cvs()), window->Canvas2(), window->Canvas3()})
        QCOMPARE(c->focusPolicy(), Qt::NoFocus);
    QList<QWidget *> clicked{window->cvs(), window->Canvas2(), window->Canvas3()};
    for (int i = 0; i < 14; ++i) {
        QCOMPARE(window->CtrCV(i)->focusPolicy(), Qt::TabFocus);
        clicked << window->CtrCV(i);
    }
    for (QWidget *c : clicked) {
        QTest::mouseClick(c, Qt::LeftButton);
        QVERIFY(!c->hasFocus());
    }
}

void WindowLayoutTest::tabOrderFollowsTabIndex()
{
    window->activateWindow();
    // Without an active window focusWidget() is null, and the loops below use it unchecked.
    QVERIFY(QTest::qWaitForWindowActive(window));
    window->RoboSelectRB(0)->setFocus();
    QStringList visited;
    for (int i = 0; i < 25; ++i) {
        QWidget *focus = QApplication::focusWidget();
        auto *pad = qobject_cast<PadCanvas *>(focus);
        // Noted before Tab is pressed, so the first entry is the starting control itself. Pads are
        // told apart by their index.
        visited << (pad ? QStringLiteral("CtrCV(%1)").arg(pad->Index()) : focus->objectName());
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    // The way the eye goes: the robot (one stop for both), the pad from the left, the
    // port, the line settings, Save Setting, and round again; the off-screen monitor
    // views are never visited.
    QCOMPARE(visited, (QStringList{"RoboSelectRB", "CtrCV(11)",    "CtrCV(10)",  "CtrCV(4)",   "CtrCV(7)",
                                   "CtrCV(6)",     "CtrCV(5)",     "PushButton2", "CtrCV(13)", "CtrCV(12)",
                                   "CtrCV(9)",     "CtrCV(8)",     "CtrCV(0)",   "CtrCV(3)",   "CtrCV(1)",
                                   "CtrCV(2)",     "PortPM",       "PushButton1", "ConnectPB", "BaudPM",
                                   "BitsPM",       "ParityPM",     "StopPM",     "XonCB",      "CtsCB"}));
    // There are 27 stops, 14 pads and 13 other controls. The first loop noted 25; these three add
    // the last two and the first again, which proves that the round closes. The order is not that
    // of the TabIndex property: SaveSettingPB carries 2 and yet comes last.
    for (int i = 0; i < 3; ++i) {
        visited << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(visited.mid(25), (QStringList{"DtrCB", "SaveSettingPB", "RoboSelectRB"}));
}

void WindowLayoutTest::buildingRunsNoHandler()
{
    QCOMPARE(sandbox->beeps(), 0);
    // A single-shot timer goes inactive once it fires, so this has to be read before the event
    // loop gets 250 ms to run.
    QVERIFY(window->InitTimer()->isActive()); // armed by the window's own Open
    QVERIFY(window->InitTimer()->isSingleShot());
    QCOMPARE(window->InitTimer()->interval(), 250);
    QVERIFY(!window->RecieveTimer()->isActive());
    QVERIFY(!window->HexTimer()->isActive());
    QVERIFY(!window->mConnected);
    QVERIFY(!window->MySerial()->isOpen());
    QVERIFY(window->mBtnPic.isNull());
    QVERIFY(!QFile::exists(sandbox->settingsFile()));
}

void WindowLayoutTest::accessorsFindEveryControl()
{
    const QList<QObject *> controls{
        window->RoboSelectRB(0), window->RoboSelectRB(1), window->SaveSettingPB(), window->cvs(),
        window->Canvas2(),       window->Canvas3(),       window->StaticText1(),   window->StaticText2(),
        window->BaudPM(),        window->StaticText3(),   window->BitsPM(),        window->StaticText4(),
        window->ParityPM(),      window->StaticText5(),   window->StopPM(),        window->CtsCB(),
        window->DtrCB(),         window->XonCB(),         window->PortPM(),        window->PushButton1(),
        window->ConnectPB(),     window->PushButton2(),   window->MySerial(),      window->HexTimer(),
        window->RecieveTimer(),  window->HexEF(),         window->ResEF(),         window->InitTimer()};
    // A set drops repeats, so two accessors returning the same control would lower the count: 28
    // in the list and 14 pads make 42.
    QSet<QObject *> distinct;
    for (QObject *c : controls) {
        QVERIFY(c);
        distinct.insert(c);
    }
    for (int i = 0; i < 14; ++i)
        distinct.insert(window->CtrCV(i));
    QCOMPARE(distinct.size(), 42);
    // One past the last valid index must give null, not a neighbouring control: pads end at 13,
    // robot choices at 1.
    QVERIFY(!window->CtrCV(14));
    QVERIFY(!window->RoboSelectRB(2));
}

// Supplies main() with the application object that widgets need. The .moc include below is
// required because a Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(WindowLayoutTest)
#include "test_window_layout.moc"
