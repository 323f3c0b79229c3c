// What each row of the line-settings popups means for the port, and how the value
// maps to the settings file's members; no window.
#include "serial/LineSettings.h"
#include "settings/TermPreferClass.h"
#include "support/CoreSandbox.h"

#include <QtTest>

// Checks how LineSettings turns popup row numbers into serial port values, and how those rows pass
// through the settings members. A slot ending in _data fills a table, and Qt Test then runs the
// slot of the same name once for each row of it. The round trip needs no table: it reads the
// defaults from a TermPreferClass, stores other rows and reads them back.
class LineSettingsTest : public QObject
{
    Q_OBJECT
private slots:
    void rowsMeanTheirText_data();
    void rowsMeanTheirText();
    void whatCannotBeApplied_data();
    void whatCannotBeApplied();
    void storedMembersRoundTrip();
};

void LineSettingsTest::rowsMeanTheirText_data()
{
    QTest::addColumn<int>("row");
    for (int row = 0; row < 14; ++row)
        QTest::addRow("row %d", row) << row;
}

void LineSettingsTest::rowsMeanTheirText()
{
    QFETCH(int, row);
    QCOMPARE(QString::number(LineSettings::rateOfRow(row)), LineSettings::baudRows().at(row));
    // The lists differ in length, so the shorter ones are checked only while the row lies inside
    // them. The conversions are dereferenced, which needs a row that has a value.
    if (row < LineSettings::bitsRows().size())
        QCOMPARE(QString::number(int(*LineSettings::dataBitsOfRow(row))), LineSettings::bitsRows().at(row));
    if (row < LineSettings::parityRows().size()) {
        // Indexed by popup row, so it must grow along with parityRows(): row 2 is EvenParity.
        static const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                       QSerialPort::EvenParity};
        QCOMPARE(*LineSettings::parityOfRow(row), parities[row]);
    }
}

void LineSettingsTest::whatCannotBeApplied_data()
{
    QTest::addColumn<LineSettings>("line");
    QTest::addColumn<bool>("applicable");
    QTest::newRow("design-time rows: 2400 8N1") << LineSettings{} << true;
    QTest::newRow("2 stop bits") << LineSettings{3, 3, 0, 2, false, false, false} << true;
    // Stop bits are the fourth field: row 1 is refused although it lies between two usable rows.
    QTest::newRow("1.5 stop bits") << LineSettings{3, 3, 0, 1, false, false, false} << false;
    QTest::newRow("no baud row") << LineSettings{-1, 3, 0, 0, false, false, false} << false;
    // 14 is the first index past the baud rows 0 to 13, as 4 is for data bits and 3 for parity.
    QTest::newRow("baud past the rows") << LineSettings{14, 3, 0, 0, false, false, false} << false;
    QTest::newRow("bits past the rows") << LineSettings{3, 4, 0, 0, false, false, false} << false;
    QTest::newRow("parity past the rows") << LineSettings{3, 3, 3, 0, false, false, false} << false;
}

void LineSettingsTest::whatCannotBeApplied()
{
    QFETCH(LineSettings, line);
    QFETCH(bool, applicable);
    QCOMPARE(line.isApplicable(), applicable);
}

void LineSettingsTest::storedMembersRoundTrip()
{
    CoreSandbox sandbox;
    TermPreferClass pref(QStringLiteral("Quorvel_DovoDed"), QString());
    // The stored defaults: 9600 bit/s, 8 data bits, no parity, 1 stop bit, no handshake.
    const LineSettings defaults = pref.lineSettings();
    QCOMPARE(defaults.rate(), 9600);
    QCOMPARE(*defaults.dataBits(), QSerialPort::Data8);
    QCOMPARE(*defaults.parity(), QSerialPort::NoParity);
    QCOMPARE(*defaults.stopBits(), QSerialPort::OneStop);
    QCOMPARE(defaults.flowControl(), QSerialPort::NoFlowControl);

    const LineSettings chosen{13, 0, 2, 2, true, true, true};
    pref.setLineSettings(chosen);
    // The members are compared one by one because two members swapped in both directions would
    // still pass the equality below.
    QCOMPARE(pref.mBaud, 13);
    QCOMPARE(pref.mBits, 0);
    QCOMPARE(pref.mParity, 2);
    QCOMPARE(pref.mStopBits, 2);
    QVERIFY(pref.mXon && pref.mCTS && pref.mDTR);
    QVERIFY(pref.lineSettings() == chosen);
    // With the XON and CTS members both set, hardware flow control wins, as the port takes a
    // single mode.
    QCOMPARE(chosen.flowControl(), QSerialPort::HardwareControl);
}

QTEST_GUILESS_MAIN(LineSettingsTest)
#include "test_line_settings.moc"
