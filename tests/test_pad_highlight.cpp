// The held button's highlight: the area under it, copied 1:1 and brightened.
#include "ui/Brightness.h"
#include "ui/PadHighlight.h"

#include <QtTest>

// Builds small pictures in memory and checks PadHighlight and ChangeBrightnessAbsolute pixel by
// pixel against values worked out here. Each slot makes its own images and shares no state with
// the others, so they can run in any order.
class PadHighlightTest : public QObject
{
    Q_OBJECT
private slots:
    void isTheBrightenedAreaUnderTheButton();
    void noPictureNoHighlight();
    void brightnessClampsAndKeepsSize();
};

void PadHighlightTest::isTheBrightenedAreaUnderTheButton()
{
    // Every pixel distinct, some near white to show clamping.
    QImage picture(500, 440, QImage::Format_ARGB32);
    // Blue alternates between 250 and 10 like a chessboard, so neighbouring pixels take the
    // clamped path (250 + 30 gives 255) and the plain one (10 + 30 gives 40).
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixelColor(x, y, QColor(x % 256, y % 256, (x + y) % 2 ? 250 : 10));
    // Away from the origin and not square, so a lost offset or swapped width and height would
    // fail.
    const QRect area(108, 196, 25, 34);
    const QImage lit = PadHighlight(picture, area);
    QCOMPARE(lit.size(), area.size());
    QCOMPARE(lit.format(), QImage::Format_RGB888);
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            const QColor under = picture.pixelColor(area.x() + x, area.y() + y);
            QCOMPARE(lit.pixelColor(x, y),
                     QColor(qMin(under.red() + 30, 255), qMin(under.green() + 30, 255), qMin(under.blue() + 30, 255)));
        }
    }
}

void PadHighlightTest::noPictureNoHighlight()
{
    QVERIFY(PadHighlight(QImage(), QRect(0, 0, 10, 10)).isNull());
    // A default QRect is empty: a valid picture with no area gives no highlight either.
    QVERIFY(PadHighlight(QImage(10, 10, QImage::Format_RGB888), QRect()).isNull());
}

void PadHighlightTest::brightnessClampsAndKeepsSize()
{
    QVERIFY(ChangeBrightnessAbsolute(QImage(), 30.0).isNull());
    QImage img(3, 2, QImage::Format_RGB888);
    img.fill(QColor(0, 100, 240));
    const QImage out = ChangeBrightnessAbsolute(img, 30.0);
    QCOMPARE(out.size(), img.size());
    // 0 + 30 = 30, 100 + 30 = 130, and 240 + 30 = 270 is cut to 255.
    QCOMPARE(out.pixelColor(2, 1), QColor(30, 130, 255));
    QCOMPARE(img.pixelColor(2, 1), QColor(0, 100, 240)); // a copy, not the original
}

QTEST_MAIN(PadHighlightTest)
#include "test_pad_highlight.moc"
