// The menu bar, Quit, the Edit commands, and what happens in the first moments of a run.
#include "serial/SerialLink.h"
#include "settings/Module1.h"
#include "support/Pty.h"
#include "support/Sandbox.h"
#include "ui/MenuBar1.h"
#include "ui/Window1.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

class MenuAndStartupTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void menusMatchTheirTable();
    void menuBarIsBuiltOnce();
    void f10OpensTheMenusAndTheArrowsWalkThem();
    void altAloneOpensTheMenus_data();
    void altAloneOpensTheMenus();
    void quitClosesThePortAndWritesNothing();
    void editCommandsActOnTheFocusedText();
    void editCommandsRespectReadOnlyText();
    void startCopyRunsOnceAfterTheWindowOpens();
    void noPortIsOpenedAtStart();

private:
    // The window runs inside the sandbox, so it has to go first. The QPointer turns null when the
    // window deletes itself, as Quit makes it do.
    std::unique_ptr<Sandbox> sandbox;
    QPointer<Window1> window;
};

// Qt Test calls this after each test function and data row, also when a check failed and returned
// early. Deleting a null pointer does nothing, so tests that have already lost their window need
// no special case.
void MenuAndStartupTest::cleanup()
{
    delete window.data();
    sandbox.reset();
}

void MenuAndStartupTest::menusMatchTheirTable()
{
    sandbox = std::make_unique<Sandbox>();
    window = new Window1;
    auto *bar = qobject_cast<QMenuBar *>(window->menuWidget());
    QVERIFY(bar);
    QStringList menus;
    for (QAction *a : bar->actions())
        menus << a->text();
    QCOMPARE(menus,
             (QStringList{QString::fromUtf8("ファイル"), QString::fromUtf8("編集"), QString::fromUtf8("ツール")}));

    // Flattens a menu into "name|caption|shortcut" strings, so one comparison covers order, names,
    // captions and keys. Separators show "-" as caption and have an empty shortcut. toString()
    // gives the portable form, so the keys read the same on every platform.
    auto describe = [](QMenu *menu) {
        QStringList items;
        for (QAction *a : menu->actions())
            items << a->objectName() + QLatin1Char('|') + (a->isSeparator() ? QStringLiteral("-") : a->text())
                    + QLatin1Char('|') + a->shortcut().toString();
        return items;
    };
    QCOMPARE(describe(window->FileMenu()->menu()), (QStringList{QString::fromUtf8("FileQuit|終了|Ctrl+Q")}));
    QCOMPARE(describe(window->EditMenu()->menu()),
             (QStringList{
                 QString::fromUtf8("EditUndo|元に戻す|Ctrl+Z"),
                 QString::fromUtf8("UntitledMenu1|-|"),
                 QString::fromUtf8("EditCut|カット|Ctrl+X"),
                 QString::fromUtf8("EditCopy|コピー|Ctrl+C"),
                 QString::fromUtf8("EditPaste|貼り付け|Ctrl+V"),
                 QString::fromUtf8("EditClear|削除|"),
                 QString::fromUtf8("UntitledMenu0|-|"),
                 QString::fromUtf8("EditSelectAll|すべてを選択|Ctrl+A"),
             }));
    // The role, and not the caption, is what lets macOS move the entry into the application menu.
    QCOMPARE(window->FileQuit()->menuRole(), QAction::QuitRole);
    QCOMPARE(describe(window->ToolsMenu()->menu()),
             (QStringList{
                 QString::fromUtf8("ToolsMotions|モーション…|Ctrl+M"),
                 QString::fromUtf8("ToolsRecord|記録|Ctrl+R"),
                 QString::fromUtf8("ToolsStop|停止|Ctrl+."),
                 QString::fromUtf8("ToolsRemote|スマートフォンで操作…|Ctrl+P"),
                 QString::fromUtf8("ToolsMqtt|MQTT…|Ctrl+Shift+M"),
                 QString::fromUtf8("UntitledMenu2|-|"),
                 QString::fromUtf8("ToolsRobots|ロボット…|Ctrl+B"),
                 QString::fromUtf8("ToolsControllers|コントローラー…|"),
                 QString::fromUtf8("ToolsMonitor|モニター…|Ctrl+Shift+T"),
                 QString::fromUtf8("ToolsMatch|試合…|"),
                 QString::fromUtf8("ToolsRoom|ルーム…|"),
                 QString::fromUtf8("ToolsStopAll|すべて停止|Ctrl+Shift+Backspace"),
                 QString::fromUtf8("UntitledMenu3|-|"),
                 QString::fromUtf8("ToolsEnglishMenus|英語のメニュー (English Menus)|"),
             }));
    QVERIFY(window->ToolsRecord()->isCheckable());
    QVERIFY(!window->ToolsRecord()->isChecked());
}

void MenuAndStartupTest::menuBarIsBuiltOnce()
{
    sandbox = std::make_unique<Sandbox>();
    // The bar is asked for before a window exists, so the window must adopt this one instead of
    // building its own.
    MenuBar1 *first = MenuBar1::Instance();
    window = new Window1;
    QCOMPARE(window->menuWidget(), first);
    QCOMPARE(MenuBar1::Instance(), first);
    // A second build would add another action of the same name to the bar.
    QCOMPARE(first->findChildren<QAction *>(QStringLiteral("FileQuit")).size(), 1);
    // The bar outlives the window it was shown in.
    delete window.data();
    QCOMPARE(MenuBar1::Instance(), first);
    // QMainWindow makes its menu widget a child and would delete it along with itself. A null
    // parent shows that the bar was taken out before the window died.
    QVERIFY(!first->parent());
}

void MenuAndStartupTest::quitClosesThePortAndWritesNothing()
{
    Pty robot;
    sandbox = std::make_unique<Sandbox>(QStringList{robot.slavePath()});
    sandbox->loadSettings();
    QFile file(sandbox->settingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Kept to compare byte for byte at the end, after a change was made in the window and never
    // saved.
    const QByteArray before = file.readAll();
    file.close();

    window = new Window1;
    window->RoboSelectRB(1)->setChecked(true); // an unsaved change
    window->ConnectPB()->click();
    QVERIFY(window->mConnected);
    SerialLink *link = window->MySerial();
    // The link is watched through destroyed(), because the pointer itself must not be used once
    // the window is gone.
    QSignalSpy closed(link, &QObject::destroyed);

    // Quit has to be triggered from inside the event loop, since quitting before exec() would have
    // no effect. The zero timer fires once the loop runs.
    QTimer::singleShot(0, window, [this] { window->FileQuit()->trigger(); });
    QTimer::singleShot(5000, qApp, &QCoreApplication::quit); // never hang the suite
    QCoreApplication::exec();
    // Objects marked with deleteLater() may still be waiting when exec() returns, so their
    // deletion is forced here before the window and the link are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QVERIFY(window.isNull());
    QCOMPARE(closed.count(), 1);
    // The port was let go: another program can open it now.
    SerialLink other;
    QVERIFY(other.open(robot.slavePath(), LineSettings{3, 3, 0, 0, false, false, false}));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void MenuAndStartupTest::editCommandsActOnTheFocusedText()
{
    sandbox = std::make_unique<Sandbox>();
    window = new Window1;
    window->activateWindow();
    // Keyboard focus is given only in an active window, so the focus checks below would be
    // unreliable without this wait.
    QVERIFY(QTest::qWaitForWindowActive(window));
    QPlainTextEdit *text = window->ResEF();
    text->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), text);
    // The text is still empty, so there is nothing to select or copy; after typing, Select All and
    // Undo come on, but Cut still needs a selection.
    QVERIFY(!window->EditSelectAll()->isEnabled());
    QVERIFY(!window->EditCopy()->isEnabled());

    QTest::keyClicks(text, QStringLiteral("walk"));
    QVERIFY(window->EditSelectAll()->isEnabled());
    QVERIFY(window->EditUndo()->isEnabled());
    QVERIFY(!window->EditCut()->isEnabled());

    window->EditSelectAll()->trigger();
    QVERIFY(window->EditCut()->isEnabled());
    QVERIFY(window->EditClear()->isEnabled());
    window->EditCopy()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("walk"));
    // Clear removes the text without touching the clipboard, which still holds "walk" for the two
    // pastes that give "walkwalk".
    window->EditClear()->trigger();
    QCOMPARE(text->toPlainText(), QString());
    QVERIFY(window->EditPaste()->isEnabled());
    window->EditPaste()->trigger();
    window->EditPaste()->trigger();
    QCOMPARE(text->toPlainText(), QStringLiteral("walkwalk"));
    window->EditSelectAll()->trigger();
    window->EditCut()->trigger();
    QCOMPARE(text->toPlainText(), QString());
    // The cut is one undo step, so a single Undo brings the whole text back.
    window->EditUndo()->trigger();
    QCOMPARE(text->toPlainText(), QStringLiteral("walkwalk"));

    // Away from text, nothing is there to edit.
    window->BaudPM()->setFocus();
    QTRY_VERIFY(!window->EditPaste()->isEnabled());
    QVERIFY(!window->EditSelectAll()->isEnabled());
}

void MenuAndStartupTest::editCommandsRespectReadOnlyText()
{
    sandbox = std::make_unique<Sandbox>();
    window = new Window1;
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QPlainTextEdit *hex = window->HexEF();
    hex->setPlainText(QStringLiteral("80 00"));
    // A hidden widget cannot take the focus, so the field is shown first.
    hex->show();
    hex->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), hex);
    // With text on the clipboard and everything selected, Paste, Cut and Clear would be enabled in
    // an editable field, so here they are off because the field is read-only.
    QGuiApplication::clipboard()->setText(QStringLiteral("x"));
    window->EditSelectAll()->trigger();
    QVERIFY(window->EditCopy()->isEnabled());
    QVERIFY(!window->EditCut()->isEnabled());
    QVERIFY(!window->EditPaste()->isEnabled());
    QVERIFY(!window->EditClear()->isEnabled());
}

void MenuAndStartupTest::startCopyRunsOnceAfterTheWindowOpens()
{
    sandbox = std::make_unique<Sandbox>();
    sandbox->loadSettings();
    // Both values differ from what a new window shows, so the copy can be seen: 1 selects the
    // second robot button and 13 shows up as 921600.
    Module1::gPref->mConnectType = 1;
    Module1::gPref->mBaud = 13;

    window = new Window1;
    // Until the start timer fires the controls keep their first values.
    QCOMPARE(window->BaudPM()->currentText(), QStringLiteral("2400"));
    QVERIFY(window->RoboSelectRB(0)->isChecked());
    QTRY_COMPARE(window->BaudPM()->currentText(), QStringLiteral("921600"));
    QVERIFY(window->RoboSelectRB(1)->isChecked());
    QVERIFY(!window->InitTimer()->isActive());

    // A change made after the copy must stay. If the start timer ran again within the 600 ms, the
    // menu would jump back to 921600.
    window->BaudPM()->setCurrentIndex(0);
    QTest::qWait(600);
    QCOMPARE(window->BaudPM()->currentText(), QStringLiteral("2400"));
}

void MenuAndStartupTest::noPortIsOpenedAtStart()
{
    Pty robot;
    sandbox = std::make_unique<Sandbox>(QStringList{robot.slavePath()});
    sandbox->loadSettings();
    // The saved port really exists and could be opened, so the closed link below is not due to a
    // missing device.
    Module1::gPref->mPortName = robot.slavePath();
    window = new Window1;
    // The checks only mean something once the start timer has copied the settings; before that
    // nothing could have been opened anyway.
    QTRY_VERIFY(!window->InitTimer()->isActive());
    QCOMPARE(window->PortPM()->currentText(), robot.slavePath());
    QVERIFY(!window->mConnected);
    QVERIFY(!window->MySerial()->isOpen());
    QCOMPARE(window->ConnectPB()->text(), QStringLiteral("Connect"));
    QCOMPARE(sandbox->beeps(), 0);
}

// From the keyboard alone, whatever control has the focus.
void MenuAndStartupTest::f10OpensTheMenusAndTheArrowsWalkThem()
{
    sandbox = std::make_unique<Sandbox>();
    window = new Window1;
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    // A combo box uses arrow keys itself, so the focus starts where the keys could be swallowed.
    window->BaudPM()->setFocus();
    QTest::keyClick(window->BaudPM(), Qt::Key_F10);
    // The menu may open only after the key event returns, so the popup is polled for. Its first
    // entry is already active, ready for the arrows.
    QTRY_COMPARE(QApplication::activePopupWidget(), window->FileMenu()->menu());
    QCOMPARE(window->FileMenu()->menu()->activeAction(), window->FileQuit());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Right);
    QTRY_COMPARE(QApplication::activePopupWidget(), window->EditMenu()->menu());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Right);
    QTRY_COMPARE(QApplication::activePopupWidget(), window->ToolsMenu()->menu());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Down);
    QVERIFY(window->ToolsMenu()->menu()->activeAction());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Left);
    QTRY_COMPARE(QApplication::activePopupWidget(), window->EditMenu()->menu());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    // Escape may leave no popup or some other one, and either is accepted as long as the Edit menu
    // is gone. What remains is closed so that it does not reach into the next test.
    QTRY_VERIFY(!QApplication::activePopupWidget() || QApplication::activePopupWidget() != window->EditMenu()->menu());
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    // The captions stay as they are: no mnemonics were added.
    QCOMPARE(window->FileMenu()->text(), QString::fromUtf8("ファイル"));
}

void MenuAndStartupTest::altAloneOpensTheMenus_data()
{
    // What happens between pressing Alt and letting it go.
    QTest::addColumn<QString>("between");
    // Only an Alt pressed and released with nothing in between may open the menus.
    QTest::addColumn<bool>("opens");
    QTest::newRow("nothing") << "" << true;
    QTest::newRow("a letter: Alt+T is no tap") << "key" << false;
    QTest::newRow("a click") << "click" << false;
    QTest::newRow("the window loses the keyboard (Alt+Tab)") << "deactivate" << false;
}

// The captions stay as given, so Alt alone is the desktops' other way in beside F10.
void MenuAndStartupTest::altAloneOpensTheMenus()
{
    QFETCH(QString, between);
    QFETCH(bool, opens);
    sandbox = std::make_unique<Sandbox>();
    window = new Window1;
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QWidget *focus = window->BaudPM();
    focus->setFocus();
    // Alt goes down here and comes up only after the step chosen by the row, so the window sees
    // both halves of the tap separately.
    QTest::keyPress(focus, Qt::Key_Alt, Qt::AltModifier);
    if (between == QLatin1String("key")) {
        QTest::keyClick(focus, Qt::Key_T, Qt::AltModifier);
    } else if (between == QLatin1String("click")) {
        // A right click counts as a mouse press but does not activate a push button, so no
        // connection is attempted.
        QTest::mouseClick(window->ConnectPB(), Qt::RightButton);
    } else if (between == QLatin1String("deactivate")) {
        // The event is sent straight to the window, which imitates losing the keyboard without
        // needing a second window.
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(window, &deactivate);
    }
    // Pressing Alt must not open anything yet; the decision falls when it is released.
    QVERIFY(!QApplication::activePopupWidget());
    QTest::keyRelease(focus, Qt::Key_Alt);
    if (opens) {
        QTRY_COMPARE(QApplication::activePopupWidget(), window->FileMenu()->menu());
        QCOMPARE(window->FileMenu()->menu()->activeAction(), window->FileQuit());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    } else {
        // A menu could still open a little after the release, so the test gives it 50 ms before it
        // takes the absence as final.
        QTest::qWait(50);
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
    }
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    QCOMPARE(window->FileMenu()->text(), QString::fromUtf8("ファイル"));
    QCOMPARE(window->ToolsMenu()->text(), QString::fromUtf8("ツール"));
}

// Widgets, focus and the clipboard need a full QApplication, which this macro creates.
QTEST_MAIN(MenuAndStartupTest)
#include "test_menu_and_startup.moc"
