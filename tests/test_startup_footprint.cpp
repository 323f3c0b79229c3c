// What a start loads, and what it leaves for later: the work deferred or moved
// aside to open the window sooner must still be there when it is needed.
#include "app/App.h"
#include "support/Sandbox.h"
#include "ui/MenuBar1.h"
#include "ui/PadPicture.h"
#include "ui/PictureCanvas.h"
#include "ui/Window1.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QRawFont>
#include <QStyle>
#include <QtTest>

// Checks start-up from several sides: which libraries the process has mapped after the first
// window is painted, and whether menu fonts, toolbar arrows, popup lists and the prefetched pad
// picture still come out right. main() builds the real App once for the whole run, while init()
// and cleanup() give each test and data row its own Sandbox. Only the tests that need a window
// create one.
class StartupFootprintTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void showingTheWindowLoadsNoImagePlugin();
    void menusDrawFromTheBundledFont();
    void overflowArrowStillDraws();
    void popupListsTakeThePopupsTextSize();
    void prefetchedPictureFollowsTheFolder_data();
    void prefetchedPictureFollowsTheFolder();

private:
    std::unique_ptr<Sandbox> sandbox;
    QPointer<Window1> window;
};

void StartupFootprintTest::init()
{
    sandbox = std::make_unique<Sandbox>();
}

// Also runs after tests that never made a window, where the pointer is null and the delete does
// nothing.
void StartupFootprintTest::cleanup()
{
    delete window.data();
    sandbox.reset();
}

// Runs first, while nothing else in this process has read a picture.
void StartupFootprintTest::showingTheWindowLoadsNoImagePlugin()
{
    window = new Window1;
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Painting has to happen before the library list is read, or anything loaded on first paint
    // would be missed.
    window->grab(); // every control painted once
    // Without a backdrop the test could pass merely because no picture was ever shown.
    QVERIFY(window->cvs()->hasBackdrop());

    // The list covers the whole process, so a library loaded by an earlier test would still show
    // up here.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        QSKIP("no /proc/self/maps here");
    const QString loaded = QString::fromLocal8Bit(maps.readAll());
    // The phone remote's libraries wait until it is switched on. (QtNetwork is not among
    // them: the network robots link it.)
    for (const char *unwanted :
         {"/imageformats/", "/iconengines/", "libQt6Svg", "libQt6WebSockets", "libqrencode", "quorvel-remote"})
        QVERIFY2(!loaded.contains(QLatin1String(unwanted)), unwanted);
}

void StartupFootprintTest::menusDrawFromTheBundledFont()
{
    MenuBar1 *bar = MenuBar1::Instance();
    // The bar and its menus are separate widgets with their own fonts. Each title needs a menu,
    // since every entry is dereferenced below.
    QList<QWidget *> surfaces{bar};
    for (QAction *title : bar->actions())
        surfaces.append(title->menu());
    for (QWidget *surface : surfaces) {
        // QRawFont names the font that was really resolved, whereas QFont would repeat the family
        // asked for.
        const QRawFont font = QRawFont::fromFont(surface->font());
        QCOMPARE(font.familyName(), QStringLiteral("Quorvel Menu"));
        for (QAction *item : surface->actions()) {
            // Shortcuts are drawn beside the text, so their characters need glyphs too. A
            // separator has no text and passes without a check.
            const QString text = item->text() + item->shortcut().toString(QKeySequence::NativeText);
            for (const QChar c : text)
                QVERIFY2(font.supportsCharacter(c), qPrintable(QStringLiteral("%1 in %2").arg(c).arg(text)));
        }
    }
}

void StartupFootprintTest::overflowArrowStillDraws()
{
    for (QStyle::StandardPixmap arrow :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QIcon icon = QApplication::style()->standardIcon(arrow);
        QVERIFY(!icon.isNull());
        const QImage drawn = icon.pixmap(16, 16).toImage();
        QVERIFY(!drawn.isNull());
        // An icon can be non-null and still fully transparent, so one pixel with alpha above 0 is
        // required; the loops stop at the first.
        bool anyInk = false;
        for (int y = 0; y < drawn.height() && !anyInk; ++y)
            for (int x = 0; x < drawn.width() && !anyInk; ++x)
                anyInk = qAlpha(drawn.pixel(x, y)) > 0;
        QVERIFY(anyInk);
    }
}

void StartupFootprintTest::popupListsTakeThePopupsTextSize()
{
    window = new Window1;
    for (QComboBox *popup :
         {window->BaudPM(), window->BitsPM(), window->ParityPM(), window->StopPM(), window->PortPM()}) {
        // pointSize() is -1 for a font sized in pixels; without this check, -1 on both sides would
        // count as a match.
        QVERIFY(popup->font().pointSize() > 0);
        QCOMPARE(popup->view()->font().pointSize(), popup->font().pointSize());
    }
}

void StartupFootprintTest::prefetchedPictureFollowsTheFolder_data()
{
    QTest::addColumn<bool>("movedAway");
    QTest::newRow("same folder") << false;
    QTest::newRow("folder changed before use") << true;
}

void StartupFootprintTest::prefetchedPictureFollowsTheFolder()
{
    QFETCH(bool, movedAway);
    QTemporaryDir folder;
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(12, 34, 56));
    QVERIFY(picture.save(folder.filePath(QStringLiteral("pad.png"))));
    sandbox->setResourcesFolder(folder.path());

    // The prefetch begins while the folder still holds pad.png; in the second row the folder
    // changes before PadPicture() asks for the result.
    PrefetchPadPicture();
    QTemporaryDir empty;
    if (movedAway)
        sandbox->setResourcesFolder(empty.path());
    const QImage got = PadPicture();
    if (movedAway) {
        // The new folder is empty, so a picture here could only be the one fetched from the old
        // folder.
        QVERIFY(got.isNull());
    } else {
        QCOMPARE(got.size(), picture.size());
        // The middle of the 40 by 30 picture; PNG is lossless, so the colour must match exactly.
        QCOMPARE(got.pixelColor(20, 15), QColor(12, 34, 56));
    }
}

int main(int argc, char **argv)
{
    // The real application object: its style and menu bar are part of what is tested.
    App app(argc, argv);
    // Declared after app, so it is destroyed first and its members never outlive the application
    // object.
    StartupFootprintTest test;
    // qExec() returns the number of failed tests, so the exit code is 0 only when none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_startup_footprint.moc"
