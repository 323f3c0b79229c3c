// The bytes each robot receives for each command.
#include "pad/FrameEncoder.h"

#include <QtTest>

// Pins the exact bytes FrameEncoder builds for both robots. frames_data() lists the expected XERO
// and ZAK frames per index, frames() compares them, and a separate test checks the header rule
// over the release frame and all pad buttons.
class FrameEncoderTest : public QObject
{
    Q_OBJECT
private slots:
    void frames_data();
    void frames();
    void xeroHeaderIsTheOnlyHighByte();
};

void FrameEncoderTest::frames_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("xero");
    QTest::addColumn<QByteArray>("zak");
    auto row = [](const char *name, int index, const char *xero, const char *zak) {
        QTest::newRow(name) << index << QByteArray::fromHex(xero) << QByteArray::fromHex(zak);
    };
    // In these rows the last XERO byte is the XOR of the six after the header: the four 40s
    // cancel, so triangle's 00 and 10 leave 10.
    row("triangle", 0, "8000104040404010", "05050000");
    row("circle", 1, "8000404040404040", "06060000");
    row("cross", 2, "8000204040404020", "07070000");
    row("square", 3, "8001004040404001", "08080000");
    row("up", 4, "8000014040404001", "0b0b0000");
    row("down", 5, "8000024040404002", "0c0c0000");
    row("right", 6, "8000084040404008", "0d0d0000");
    row("left", 7, "8000044040404004", "0e0e0000");
    row("R1", 8, "8008004040404008", "09090000");
    row("R2", 9, "8002004040404002", "01010000");
    row("L1", 10, "8004004040404004", "0a0a0000");
    row("L2", 11, "8010004040404010", "03030000");
    // ZAK has no code of its own for the two small keys, so pressing them yields the same bytes as
    // a release.
    row("small right", 12, "8000034040404003", "00000000");
    row("small left", 13, "80000c404040400c", "00000000");
    row("release", -1, "8000004040404000", "00000000");
    // Indexes outside 0 to 13, on either side, give the release frame.
    row("past the table", 14, "8000004040404000", "00000000");
    row("below the table", -5, "8000004040404000", "00000000");
    row("far out", 2147483647, "8000004040404000", "00000000");
}

void FrameEncoderTest::frames()
{
    QFETCH(int, index);
    QFETCH(QByteArray, xero);
    QFETCH(QByteArray, zak);
    QCOMPARE(FrameEncoder::xeroFrame(index).toHex(' '), xero.toHex(' '));
    QCOMPARE(FrameEncoder::zakFrame(index).toHex(' '), zak.toHex(' '));
}

void FrameEncoderTest::xeroHeaderIsTheOnlyHighByte()
{
    // A robot finds frame starts by the top bit; no other byte may carry it.
    for (int index = -1; index < FrameEncoder::PadButtonCount; ++index) {
        const QByteArray frame = FrameEncoder::xeroFrame(index);
        // Plain char may be signed; without the cast 0x80 would read as negative and slip through
        // the check below.
        QCOMPARE(quint8(frame[0]), quint8(0x80));
        for (int i = 1; i < frame.size(); ++i)
            QVERIFY2(quint8(frame[i]) < 0x80, qPrintable(frame.toHex(' ')));
    }
}

QTEST_GUILESS_MAIN(FrameEncoderTest)
#include "test_frame_encoder.moc"
