// How the windows look on a desktop other than the default: a dark palette, and a
// large system font.
#include "robot/RobotFleet.h"
#include "support/Sandbox.h"
#include "ui/ControllersWindow.h"
#include "ui/MotionsWindow.h"
#include "ui/RobotsWindow.h"
#include "ui/Window1.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QTableWidget>
#include <QtTest>

#include <cmath>

namespace {

double luminance(QRgb c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// The contrast of the text against its backdrop, as the eye gets it: the commonest
// colour of the area is the backdrop, the pixel that differs most from it the text.
double textContrast(const QImage &area)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x)
            ++counts[area.pixel(x, y) | 0xff000000];
    }
    QRgb backdrop = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most)
            std::tie(backdrop, most) = std::make_pair(it.key(), it.value());
    }
    const double b = luminance(backdrop);
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double t = luminance(it.key());
        best = qMax(best, (qMax(t, b) + 0.05) / (qMin(t, b) + 0.05));
    }
    return best;
}

QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x35, 0x35, 0x35), base(0x23, 0x23, 0x23), text(0xee, 0xee, 0xee);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    p.setColor(QPalette::Midlight, QColor(0x45, 0x45, 0x45));
    p.setColor(QPalette::Mid, QColor(0x2a, 0x2a, 0x2a));
    p.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x20));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

// Whether a text shown in one line has the room it needs at the widget's font.
bool fits(const QWidget *w, const QString &text, int frame)
{
    return text.isEmpty() || w->width() >= w->fontMetrics().horizontalAdvance(text) + frame;
}

// For a person to look at: QUORVEL_LOOK_SHOTS names a folder for the renders.
void keepShot(QWidget *w, const QString &name)
{
    const QString folder = qEnvironmentVariable("QUORVEL_LOOK_SHOTS");
    if (!folder.isEmpty())
        w->grab().save(QDir(folder).filePath(name + QLatin1String(".png")));
}

} // namespace

class WindowLookTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void darkPaletteKeepsTheMainWindowReadable_data();
    void darkPaletteKeepsTheMainWindowReadable();
    void theLivePadIsReadable_data();
    void theLivePadIsReadable();
    void largeSystemFontCutsNoWord_data();
    void largeSystemFontCutsNoWord();

private:
    std::unique_ptr<Sandbox> sandbox;
    QPointer<Window1> window;
};

void WindowLookTest::cleanup()
{
    delete window.data();
    sandbox.reset();
    QApplication::setPalette(QPalette());
    QApplication::setFont(QFont());
}

void WindowLookTest::darkPaletteKeepsTheMainWindowReadable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("textFrom"); // where the caption starts: after a box's indicator
    for (const char *label : {"StaticText1", "StaticText2", "StaticText3", "StaticText4", "StaticText5"})
        QTest::newRow(label) << label << 0;
    for (const char *box : {"XonCB", "CtsCB", "DtrCB"})
        QTest::newRow(box) << box << 20;
    QTest::newRow("RoboSelectRB") << "RoboSelectRB" << 20;
    for (const char *button : {"SaveSettingPB", "PushButton1", "ConnectPB", "PushButton2"})
        QTest::newRow(button) << button << 0;
}

// Either set, before the window is built or while it is open (a theme switch).
void WindowLookTest::darkPaletteKeepsTheMainWindowReadable()
{
    QFETCH(QString, name);
    QFETCH(int, textFrom);
    for (bool before : {true, false}) {
        sandbox = std::make_unique<Sandbox>();
        if (before)
            QApplication::setPalette(darkPalette());
        window = new Window1;
        if (!before)
            QApplication::setPalette(darkPalette());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QWidget *w = window->centralWidget()->findChild<QWidget *>(name);
        QVERIFY(w);
        const QRect area(w->mapTo(window, QPoint(textFrom, 0)), w->size() - QSize(textFrom, 0));
        const double contrast = textContrast(window->grab(area).toImage());
        keepShot(window, QStringLiteral("access-dark-palette-%1").arg(before ? "at-start" : "switched"));
        if (contrast < 4.5)
            window->grab().save(QDir::temp().filePath(QStringLiteral("quorvel-dark-%1.png").arg(name)));
        QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1 (palette set %2 the window): contrast %3")
                                                 .arg(name, before ? "before" : "after")
                                                 .arg(contrast, 0, 'f', 2)));
        delete window.data();
        sandbox.reset();
        QApplication::setPalette(QPalette());
    }
}

void WindowLookTest::theLivePadIsReadable_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark palette") << true;
    QTest::newRow("default palette") << false;
}

// The Controllers window's drawing of the pad: its rings, bars and button names are
// drawn in the palette's text colour, on the window's own colour where no button is down.
void WindowLookTest::theLivePadIsReadable()
{
    QFETCH(bool, dark);
    if (dark)
        QApplication::setPalette(darkPalette());
    PadView view;
    view.resize(view.sizeHint());
    const QImage drawn = view.grab().toImage();
    keepShot(&view, QStringLiteral("access-live-pad-%1").arg(dark ? "dark" : "default"));
    // The second stick and the triggers (drawn after the first stick's dashed rings),
    // and the inside of the first button, "a", which no button down fills.
    for (const QRect &area : {QRect(115, 15, 90, 90), QRect(225, 15, 60, 90), QRect(14, 123, 38, 14)}) {
        const double contrast = textContrast(drawn.copy(area));
        QVERIFY2(contrast >= 4.5,
                 qPrintable(QStringLiteral("contrast %1 in %2,%3 %4x%5")
                                .arg(contrast, 0, 'f', 2)
                                .arg(area.x())
                                .arg(area.y())
                                .arg(area.width())
                                .arg(area.height())));
    }
}

void WindowLookTest::largeSystemFontCutsNoWord_data()
{
    QTest::addColumn<int>("points");
    QTest::newRow("14 pt") << 14;
    QTest::newRow("18 pt") << 18;
}

void WindowLookTest::largeSystemFontCutsNoWord()
{
    QFETCH(int, points);
    QFont font = QApplication::font();
    font.setPointSize(points);
    QApplication::setFont(font);
    sandbox = std::make_unique<Sandbox>();
    window = new Window1;
    QVERIFY(window->Fleet()->addRobot(QStringLiteral("second"), QString(), RobotModel::Zak).isEmpty());
    RobotsWindow *robots = RobotsWindow::open(*window->Fleet());
    window->ToolsMotions_Action();
    QList<QWidget *> windows{robots, window->motionsWindow()};
    for (QWidget *w : windows) {
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    QStringList cut;
    for (QWidget *w : windows) {
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
            // A button's own size hint is its caption and the frame the style draws round it.
            if (b->isVisible() && !b->text().isEmpty() && b->width() < b->sizeHint().width())
                cut << b->objectName() + QLatin1String(": ") + b->text();
        }
        for (QLabel *l : w->findChildren<QLabel *>()) {
            if (l->isVisible() && !l->wordWrap() && l->textFormat() != Qt::RichText && !fits(l, l->text(), 0))
                cut << l->objectName() + QLatin1String(": ") + l->text();
        }
        for (QTableWidget *t : w->findChildren<QTableWidget *>()) {
            for (int row = 0; row < t->rowCount(); ++row) {
                for (int column = 0; column < t->columnCount(); ++column) {
                    const QTableWidgetItem *item = t->item(row, column);
                    if (!item || item->text().isEmpty())
                        continue;
                    // Wrapped by words is whole; a word wider than its cell, or lines taller, is cut.
                    const int room = t->columnWidth(column) - 4;
                    const QRect needs =
                        t->fontMetrics().boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, item->text());
                    if (needs.width() > room || needs.height() > t->rowHeight(row))
                        cut << QStringLiteral("cell: ") + item->text();
                }
            }
        }
        for (QHeaderView *h : w->findChildren<QHeaderView *>()) {
            if (!h->isVisible() || h->orientation() != Qt::Horizontal)
                continue;
            for (int i = 0; i < h->count(); ++i) {
                const QString text = h->model()->headerData(i, Qt::Horizontal).toString();
                if (!h->isSectionHidden(i) && !text.isEmpty()
                    && h->sectionSize(i) < h->fontMetrics().horizontalAdvance(text) + 6)
                    cut << QStringLiteral("heading: ") + text;
            }
        }
    }
    for (QWidget *w : windows)
        keepShot(w, QStringLiteral("access-%1-%2pt").arg(w->objectName()).arg(points));
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1String("; "))));
    // The main window keeps its size, whatever the font.
    QCOMPARE(window->centralWidget()->size(), QSize(500, 480));
}

QTEST_MAIN(WindowLookTest)
#include "test_window_look.moc"
