// Captions stay clear of their buttons' frames, whatever the connection shows.
#include "support/Pty.h"
#include "support/Sandbox.h"
#include "ui/Window1.h"

#include <QFontMetrics>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

// Clicks the connect button on and off against a pseudo-terminal and checks after each click that
// the caption, measured in the button's current font, leaves room for the frame. The connected
// caption has to fit without a smaller point size or a larger button, and disconnecting must bring
// back the font the button started with.
class ButtonCaptionsTest : public QObject
{
    Q_OBJECT
private slots:
    void connectCaptionFitsBothWays();
};

void ButtonCaptionsTest::connectCaptionFitsBothWays()
{
    Pty robot;
    Sandbox sandbox(QStringList{robot.slavePath()});
    QPointer<Window1> window = new Window1;
    QPushButton *button = window->ConnectPB();
    const QFont design = button->font();
    auto fits = [button] {
        // Ten pixels of the width stay free for the frame: of 80, the caption may take 70.
        return QFontMetrics(button->font()).horizontalAdvance(button->text()) <= button->width() - 10;
    };

    button->click();
    QVERIFY(window->mConnected);
    QCOMPARE(button->text(), QStringLiteral("Disconnect"));
    QVERIFY(fits());
    QCOMPARE(button->font().pointSize(), design.pointSize());
    QCOMPARE(button->size(), QSize(80, 20));

    button->click();
    QVERIFY(!window->mConnected);
    QCOMPARE(button->text(), QStringLiteral("Connect"));
    QVERIFY(fits());
    QCOMPARE(button->font(), design);
    delete window.data();
}

QTEST_MAIN(ButtonCaptionsTest)
#include "test_button_captions.moc"
