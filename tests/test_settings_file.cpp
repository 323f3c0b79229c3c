/*
 * Checks how the terminal settings live in a text file of alternating key and value lines: what
 * reading makes of good, broken and huge input, which bytes a save writes, and what a first start
 * or a failed save leaves behind. Values are compared as one line of text, and a data row names
 * just the fields that differ from the defaults. For each row init() makes a new folder and
 * sandbox; a test then points the Preferences folder there before it builds a settings object,
 * because the object settles its file path while it is constructed. cleanup() restores the config
 * home, which is shared by the whole process.
 */
#include "settings/AppFiles.h"
#include "settings/BoundedLineReader.h"
#include "settings/Module1.h"
#include "settings/TermPreferClass.h"
#include "support/CoreSandbox.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <limits>
#include <sys/resource.h>

namespace {

using Fields = QMap<QString, QString>;

// Nine keys with a value line each make 18 lines. The last value, the port name, is empty, which
// is why the text ends in two line ends. There is no SerialPort block, since the defaults hold no
// port.
const QByteArray kDefaultFile = "ConnectType\n0\nBaud\n3\nParity\n0\nBits\n3\nStopBits\n0\n"
                                "Xon\nFalse\nCTS\nFalse\nDTR\nFalse\nPortName\n\n";

// The folder takes the name given first to the constructor; with an empty second name the file
// takes it too.
const QString kRelativeFile = QStringLiteral("Vorlane Utilities/Quorvel_DovoDed/Quorvel_DovoDed.Pref");

// A missing port reads "none", while a port with three empty names reads "||", so the two can't be
// mistaken for each other. Booleans become 0 or 1.
Fields fieldsOf(const TermPreferClass &p)
{
    return {
        {"port",
         p.mPortInfo ? p.mPortInfo->mName + '|' + p.mPortInfo->mInputDriverName + '|' + p.mPortInfo->mOutputDriverName
                     : QStringLiteral("none")},
        {"connect", QString::number(p.mConnectType)},
        {"baud", QString::number(p.mBaud)},
        {"parity", QString::number(p.mParity)},
        {"bits", QString::number(p.mBits)},
        {"stop", QString::number(p.mStopBits)},
        {"xon", QString::number(p.mXon)},
        {"cts", QString::number(p.mCTS)},
        {"dtr", QString::number(p.mDTR)},
        {"name", p.mPortName},
    };
}

// QMap walks its keys in sorted order, so equal fields give equal text however they were filled
// in: "baud=3 bits=3 connect=0" and so on.
QString text(const Fields &fields)
{
    QStringList parts;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        parts << it.key() + '=' + it.value();
    return parts.join(' ');
}

// The defaults, with the fields a case changes.
QString defaultsWith(const Fields &changes)
{
    Fields fields{{"port", "none"}, {"connect", "0"}, {"baud", "3"}, {"parity", "0"}, {"bits", "3"},
                  {"stop", "0"},    {"xon", "0"},     {"cts", "0"},  {"dtr", "0"},    {"name", ""}};
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        // Catches a misspelt field name in a row. Without the check the assignment below would add
        // a new field, and the row would fail with a puzzling difference.
        Q_ASSERT(fields.contains(it.key()));
        fields[it.key()] = it.value();
    }
    return text(fields);
}

// The marker keeps a file that can't be opened apart from an empty one. failedSave() also relies
// on it where a folder stands in the file's place.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A failed check here returns from this helper alone; the calling test is marked failed but runs
// on. The file is closed on return, so its bytes are there for the next reader.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Gives the protected folder helper to the tests.
class PrefProbe : public TermPreferClass
{
public:
    using TermPreferClass::GetPreferFolder;
    using TermPreferClass::TermPreferClass;
};

} // namespace

class TestSettingsFile : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, whereas m_dir is replaced for each row.
    QTemporaryDir m_configHome;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CoreSandbox> m_sandbox;

    // Changes the environment of the whole process, so a test that calls it affects the ones after
    // it until cleanup() sets it back.
    static void useConfigHome(const QString &path) { qputenv("XDG_CONFIG_HOME", QFile::encodeName(path)); }

    // A settings object whose Preferences folder is a fresh temporary folder.
    std::unique_ptr<TermPreferClass> freshPref()
    {
        // Has to come before the construction, which fixes mFile and stores a default file if
        // there is none. A second call within one test gives another object on the same file;
        // roundTrip() uses that to read back what was saved.
        m_sandbox->setPreferencesFolder(m_dir->path());
        return std::make_unique<TermPreferClass>(QStringLiteral("Quorvel_DovoDed"), QString());
    }

private slots:
    void initTestCase()
    {
        // Nothing here may touch the real ~/.config.
        QVERIFY(m_configHome.isValid());
        useConfigHome(m_configHome.filePath("config"));
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_sandbox = std::make_unique<CoreSandbox>();
    }

    void cleanup()
    {
        // firstRun() points the config home into its own temporary folder, which the next init()
        // deletes.
        useConfigHome(m_configHome.filePath("config"));
        // Ends the old sandbox before init() makes the next; assigning over it would build the new
        // one while the old still stood.
        m_sandbox.reset();
    }

    // The reader takes a line as a key and, if it knows the key, the next line as its value.
    // Fields{} therefore means that the file changed nothing.
    void readFixture_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Fields>("changes");

        QTest::newRow("empty file") << QByteArray() << Fields{};
        QTest::newRow("default file") << kDefaultFile << Fields{};
        QTest::newRow("two lines") << QByteArray("Baud\n5\n") << Fields{{"baud", "5"}};
        QTest::newRow("no final line end") << QByteArray("Baud\n5") << Fields{{"baud", "5"}};
        // A known key with no value line reads an empty value, which counts as 0: bits goes from
        // its default 3 to 0.
        QTest::newRow("key on the last line")
            << QByteArray("Parity\n2\nBits\n") << Fields{{"parity", "2"}, {"bits", "0"}};
        QTest::newRow("key without line end") << QByteArray("Bits") << Fields{{"bits", "0"}};
        QTest::newRow("booleans True") << QByteArray("Xon\nTrue\nCTS\nTrue\nDTR\nTrue\n")
                                       << Fields{{"xon", "1"}, {"cts", "1"}, {"dtr", "1"}};
        // Each case first sets true, so a false proves the second value was read.
        QTest::newRow("boolean 1") << QByteArray("Xon\nTrue\nXon\n1\n") << Fields{};
        // Just the exact word True is true; 1, true and TRUE all switch the field off.
        QTest::newRow("boolean true") << QByteArray("Xon\nTrue\nXon\ntrue\n") << Fields{};
        QTest::newRow("boolean TRUE") << QByteArray("Xon\nTrue\nXon\nTRUE\n") << Fields{};
        // The empty line is Xon's value. Were it skipped, Xon would swallow "CTS" and the final
        // True would be an unknown key, leaving cts at 0.
        QTest::newRow("boolean empty") << QByteArray("Xon\nTrue\nXon\n\nCTS\nTrue\n") << Fields{{"cts", "1"}};
        QTest::newRow("boolean cut short") << QByteArray("Xon\nTrue\nXon") << Fields{};
        QTest::newRow("boolean trailing space") << QByteArray("DTR\nTrue \n") << Fields{};
        QTest::newRow("last of repeated keys") << QByteArray("Baud\n5\nBaud\n7\nBaud\n13\n") << Fields{{"baud", "13"}};
        // Colour and red are each passed over as unknown keys, as are the two empty lines, so Baud
        // and Bits are still met in key position.
        QTest::newRow("unknown keys skipped one line at a time")
            << QByteArray("Colour\nred\nBaud\n9\n\n\nBits\n2\n") << Fields{{"baud", "9"}, {"bits", "2"}};
        // An unknown key does not take the next line with it. If Speed did, Baud would be lost as
        // its value and baud would stay 3.
        QTest::newRow("key name after an unknown key is a key")
            << QByteArray("Speed\nBaud\n12\n") << Fields{{"baud", "12"}};
        // Baud takes "Bits" as its value, which is no number and gives 0. The 2 is then an unknown
        // key, and bits keeps its 3.
        QTest::newRow("key name as a value is a value") << QByteArray("Baud\nBits\n2\n") << Fields{{"baud", "0"}};
        QTest::newRow("port named like a key") << QByteArray("PortName\nStopBits\n1\n") << Fields{{"name", "StopBits"}};
        QTest::newRow("keys are case-sensitive") << QByteArray("baud\n5\nXON\nTrue\nportname\nx\n") << Fields{};
        // SerialPort is the one key followed by three value lines: the name, the input driver and
        // the output driver.
        QTest::newRow("port block") << QByteArray("SerialPort\n/dev/ttyUSB0\nin\nout\nBaud\n4\n")
                                    << Fields{{"port", "/dev/ttyUSB0|in|out"}, {"baud", "4"}};
        // The second block replaces the port as a whole. Its empty middle line is an empty driver
        // name, not a gap to skip, hence "D||F".
        QTest::newRow("second port block replaces the first")
            << QByteArray("SerialPort\nA\nB\nC\nConnectType\n1\nSerialPort\nD\n\nF\n")
            << Fields{{"port", "D||F"}, {"connect", "1"}};
        // The two missing lines count as empty names; the port still exists.
        QTest::newRow("port block cut short")
            << QByteArray("SerialPort\n/dev/ttyS1\n") << Fields{{"port", "/dev/ttyS1||"}};
        QTest::newRow("CR LF") << QByteArray("Baud\r\n5\r\nPortName\r\n\r\nXon\r\nTrue\r\n")
                               << Fields{{"baud", "5"}, {"xon", "1"}};
        QTest::newRow("CR") << QByteArray("Baud\r5\rPortName\r/dev/ttyS1\rXon\rTrue\r")
                            << Fields{{"baud", "5"}, {"name", "/dev/ttyS1"}, {"xon", "1"}};
        // The lines are Baud, 6, Bits, 2, StopBits and an empty one: the closing CR LF is a single
        // end, and the empty value gives stop 0.
        QTest::newRow("mixed line ends") << QByteArray("Baud\r6\nBits\r\n2\rStopBits\n\r\n")
                                         << Fields{{"baud", "6"}, {"bits", "2"}, {"stop", "0"}};
        QTest::newRow("CR at the very end") << QByteArray("Baud\r") << Fields{{"baud", "0"}};
        // Negative values are kept as they are, down to the lowest Int32; -0 becomes plain 0.
        QTest::newRow("negative numbers") << QByteArray("ConnectType\n-1\nBaud\n-2147483648\nParity\n-0\n")
                                          << Fields{{"connect", "-1"}, {"baud", "-2147483648"}, {"parity", "0"}};
        // A number ends at the first character that can't continue a whole number: 1.9 gives 1 and
        // 2e3 gives 2, not 2000.
        QTest::newRow("numbers with tails") << QByteArray("Baud\n12abc\nParity\n1.9\nBits\n2e3\nStopBits\n+2\n")
                                            << Fields{{"baud", "12"}, {"parity", "1"}, {"bits", "2"}, {"stop", "2"}};
        // Text without leading digits gives 0. A leading space is not skipped, so " 5" is 0 as
        // well.
        QTest::newRow("non-numbers") << QByteArray("Baud\nabc\nParity\n 5\nBits\n-\nStopBits\n\n")
                                     << Fields{{"baud", "0"}, {"parity", "0"}, {"bits", "0"}, {"stop", "0"}};
        // A value out of range stops at the nearest Int32 limit instead of wrapping: 2147483648
        // becomes 2147483647.
        QTest::newRow("numbers beyond Int32 saturate")
            << QByteArray("Baud\n2147483648\nParity\n-2147483649\nBits\n99999999999999999999999\n")
            << Fields{{"baud", "2147483647"}, {"parity", "-2147483648"}, {"bits", "2147483647"}};
        QTest::newRow("UTF-8 port name") << QByteArray("PortName\n/dev/tty\xc3\xa9\n")
                                         << Fields{{"name", QStringLiteral("/dev/tty\u00e9")}};
        // The length 20 is given because the text holds zero bytes, where a plain C string would
        // end. The literal is split before Baud since B and a are hex digits and would join the
        // \x01 escape. The first Baud has junk around it and is no key; the second one counts.
        QTest::newRow("binary junk") << QByteArray("\x00\xff\xfe\x01"
                                                   "Baud\x00\n\x80\x80\nBaud\n6\n",
                                                   20)
                                     << Fields{{"baud", "6"}};
        // Had the over-long line been split at the cap, its tail would read as the key "Baud".
        QTest::newRow("tail of an over-long line is junk") << QByteArray(BoundedLineReader::kMaxLineBytes, 'x')
                + "Baud\n7\nBits\n2\n" << Fields{{"bits", "2"}};
        // The CR of the key line is the last byte of the first chunk, its LF the first of the next.
        QTest::newRow("CR LF across chunks") << QByteArray(BoundedLineReader::kChunkSize - 6, 'j') + "\nBaud\r\n5\r\n"
                                             << Fields{{"baud", "5"}};
    }

    void readFixture()
    {
        QFETCH(QByteArray, file);
        QFETCH(Fields, changes);

        auto pref = freshPref();
        // Replaces the default file that the construction has just stored; mFile is known only
        // from the object.
        writeBytes(pref->mFile, file);
        pref->ReadData();
        QCOMPARE(text(fieldsOf(*pref)), defaultsWith(changes));
        // Reading must leave the file as it was, even where its content is broken or incomplete.
        QCOMPARE(readBytes(pref->mFile), file);
    }

    // A file sets only the fields it names; the others keep what memory holds.
    void readKeepsFieldsTheFileLacks()
    {
        // The values differ from the defaults, so a read that reset fields before parsing would
        // show in the comparison.
        auto pref = freshPref();
        pref->mBaud = 9;
        pref->mXon = true;
        pref->mPortName = QStringLiteral("/dev/ttyUSB1");
        pref->mPortInfo = SerialPortInfo(SystemSerialPort{"a", "b", "c"});
        const QString before = text(fieldsOf(*pref));

        writeBytes(pref->mFile, QByteArray());
        pref->ReadData();
        QCOMPARE(text(fieldsOf(*pref)), before);

        writeBytes(pref->mFile, "Parity\n1\n");
        pref->ReadData();
        QCOMPARE(text(fieldsOf(*pref)), QString(before).replace("parity=0", "parity=1"));
    }

    // A line end closes a line and does not open another: "\n" is one empty line, while an empty
    // input has none. maxLine is the number of bytes kept of a line.
    void lineReader_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<qsizetype>("maxLine");
        QTest::addColumn<QStringList>("lines");

        const qsizetype big = BoundedLineReader::kMaxLineBytes;
        QTest::newRow("nothing") << QByteArray() << big << QStringList{};
        QTest::newRow("one LF") << QByteArray("\n") << big << QStringList{""};
        QTest::newRow("no line end") << QByteArray("ab") << big << QStringList{"ab"};
        QTest::newRow("LF") << QByteArray("ab\ncd\n\n") << big << QStringList{"ab", "cd", ""};
        QTest::newRow("CR LF") << QByteArray("ab\r\ncd\r\n\r\n") << big << QStringList{"ab", "cd", ""};
        QTest::newRow("CR") << QByteArray("ab\rcd\r\r") << big << QStringList{"ab", "cd", ""};
        // Only CR followed by LF forms a pair. LF then CR are two ends, with an empty line between
        // them.
        QTest::newRow("LF CR is two ends") << QByteArray("ab\n\rcd") << big << QStringList{"ab", "", "cd"};
        // The first CR ends a line by itself and the second pairs with the LF, which makes two
        // empty lines, not three.
        QTest::newRow("CR CR LF") << QByteArray("\r\r\n") << big << QStringList{"", ""};
        // With a cap of 4, "abcdefgh" gives "abcd" and the rest is dropped up to the line end, so
        // the next line is "ij" and not "efgh".
        QTest::newRow("cap") << QByteArray("abcdefgh\nij\r\nklmno\r\npq") << qsizetype(4)
                             << QStringList{"abcd", "ij", "klmn", "pq"};
        // A line of exactly the cap loses nothing, and its CR LF must not turn into an extra empty
        // line.
        QTest::newRow("cap exactly full") << QByteArray("abcd\r\nefgh") << qsizetype(4) << QStringList{"abcd", "efgh"};
        QTest::newRow("cap with CR LF beyond it")
            << QByteArray("abcdefg\r\nh") << qsizetype(4) << QStringList{"abcd", "h"};
    }

    // Every line end may fall on any chunk boundary: each case runs with several chunk sizes.
    void lineReader()
    {
        QFETCH(QByteArray, input);
        QFETCH(qsizetype, maxLine);
        QFETCH(QStringList, lines);

        // With chunks of one byte each CR is parted from its LF, so the reader has to remember the
        // CR across a refill. The other sizes move the boundary to other places.
        for (qsizetype chunk :
             {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(5), BoundedLineReader::kChunkSize}) {
            QBuffer buffer(&input);
            QVERIFY(buffer.open(QIODevice::ReadOnly));
            BoundedLineReader reader(buffer, chunk, maxLine);
            QStringList got;
            // atEnd() must turn true as soon as the last line is taken, even after a final line
            // end, or an extra empty line would be collected.
            while (!reader.atEnd())
                got << reader.readLine();
            QCOMPARE(got, lines);
            // Reading past the end yields an empty line and stays at the end. A key on the last
            // line gets its empty value in this way.
            QCOMPARE(reader.readLine(), QString());
            QVERIFY(reader.atEnd());
        }
    }

    void hugeFiles_data()
    {
        QTest::addColumn<QByteArray>("head");

        QTest::newRow("one 20 MB line") << QByteArray(20 * 1024 * 1024, 'A');
        QByteArray lines;
        // One million times the five bytes of "junk\n", reserved at once so that the text does not
        // grow by repeated copying.
        lines.reserve(5 * 1000 * 1000);
        for (int i = 0; i < 1000 * 1000; ++i)
            lines += "junk\n";
        // hugeFiles() puts its own line end after the head; with this one left in, an empty line
        // would come between.
        lines.chop(1);
        QTest::newRow("a million junk lines") << lines;
    }

    // Such files cost one capped line of memory; the key after them proves the reader got through.
    void hugeFiles()
    {
        QFETCH(QByteArray, head);

        auto pref = freshPref();
        writeBytes(pref->mFile, head + "\nBaud\n6\n");
        pref->ReadData();
        QCOMPARE(text(fieldsOf(*pref)), defaultsWith({{"baud", "6"}}));

        QFile file(pref->mFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        BoundedLineReader reader(file);
        // The expected line is cut to the cap before it is split, so at most that many bytes are
        // searched. The 20 MB line gives a full cap of A, the other head gives "junk".
        QCOMPARE(reader.readLineBytes(), head.left(BoundedLineReader::kMaxLineBytes).split('\n').first());
    }

    void writeExactBytes_data()
    {
        QTest::addColumn<bool>("withPort");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("defaults, 18 lines") << false << false << kDefaultFile;
        // The block adds its key and three names, four lines, ahead of the 18 others.
        QTest::newRow("port block, 22 lines")
            << true << false << QByteArray("SerialPort\n/dev/ttyUSB0\nusbserial in\nusbserial out\n") + kDefaultFile;
        // Values no menu row would have, such as bits -2, are written unchanged: saving does not
        // correct them.
        QTest::newRow("every field changed")
            << true << true
            << QByteArray("SerialPort\n/dev/ttyUSB0\nusbserial in\nusbserial out\nConnectType\n1\nBaud\n13\n"
                          "Parity\n2\nBits\n-2\nStopBits\n-2147483648\nXon\nTrue\nCTS\nTrue\nDTR\nTrue\n"
                          "PortName\n/dev/tty\xc3\xa9\n");
    }

    void writeExactBytes()
    {
        QFETCH(bool, withPort);
        QFETCH(bool, changed);
        QFETCH(QByteArray, bytes);

        auto pref = freshPref();
        if (changed) {
            pref->mConnectType = 1;
            pref->mBaud = 13;
            pref->mParity = 2;
            pref->mBits = -2;
            pref->mStopBits = std::numeric_limits<qint32>::min();
            pref->mXon = pref->mCTS = pref->mDTR = true;
            pref->mPortName = QStringLiteral("/dev/tty\u00e9");
        }
        // SetPortInfo() saves by itself, which is why this branch has no WriteData(). The other
        // fields must be set before it, or the file would lack them.
        if (withPort)
            pref->SetPortInfo(SystemSerialPort{"/dev/ttyUSB0", "usbserial in", "usbserial out"});
        else
            QVERIFY(pref->WriteData());
        QCOMPARE(readBytes(pref->mFile), bytes);
    }

    void roundTrip_data()
    {
        QTest::addColumn<Fields>("values");

        QTest::newRow("defaults") << Fields{};
        QTest::newRow("extremes") << Fields{
            {"connect", "-1"}, {"baud", "2147483647"}, {"parity", "-2147483648"}, {"bits", "-7"}, {"stop", "0"}};
        QTest::newRow("all ticked") << Fields{{"xon", "1"}, {"cts", "1"}, {"dtr", "1"}, {"name", "/dev/ttyACM0"}};
        // A port with empty names must come back as a port, "||", and not as "none".
        QTest::newRow("port block of empty names") << Fields{{"port", "||"}};
        // Names that equal keys or True are told apart by their position alone, so they must
        // survive a save and a read.
        QTest::newRow("port block and names like keys")
            << Fields{{"port", "Baud|True|SerialPort"}, {"name", "PortName"}, {"baud", "13"}};
    }

    void roundTrip()
    {
        QFETCH(Fields, values);

        auto pref = freshPref();
        const Fields &f = values;
        if (f.contains("port")) {
            // Needs exactly two bars in the row's text, since three names are taken from the
            // result without a check.
            const QStringList names = f.value("port").split('|');
            pref->mPortInfo = SerialPortInfo(SystemSerialPort{names[0], names[1], names[2]});
        }
        // The fallback values here repeat those in defaultsWith() and must change along with them;
        // the comparison before the save shows when they drift apart.
        pref->mConnectType = f.value("connect", "0").toInt();
        pref->mBaud = f.value("baud", "3").toInt();
        pref->mParity = f.value("parity", "0").toInt();
        pref->mBits = f.value("bits", "3").toInt();
        pref->mStopBits = f.value("stop", "0").toInt();
        pref->mXon = f.value("xon") == "1";
        pref->mCTS = f.value("cts") == "1";
        pref->mDTR = f.value("dtr") == "1";
        pref->mPortName = f.value("name");
        QCOMPARE(text(fieldsOf(*pref)), defaultsWith(values));
        QVERIFY(pref->WriteData());

        // A second object on the same file. Its construction must keep the stored file, and it
        // starts from the defaults, so whatever differs was read from disk.
        auto again = freshPref();
        again->ReadData();
        QCOMPARE(text(fieldsOf(*again)), defaultsWith(values));
    }

    // A port block exists only where a stored file held one; saves must carry it along.
    void portBlockSurvivesSave()
    {
        // The file comes with CR LF and lacks most keys. The save writes LF ends, the full set of
        // keys in fixed order, and the port block unchanged at the top.
        auto pref = freshPref();
        writeBytes(pref->mFile, "SerialPort\r\n/dev/cu.usbserial\r\nin\r\nout\r\nBaud\r\n13\r\nPortName\r\nx\r\n");
        pref->ReadData();
        pref->mBaud = 5;
        pref->mPortName.clear();
        QVERIFY(pref->WriteData());
        QCOMPARE(readBytes(pref->mFile),
                 "SerialPort\n/dev/cu.usbserial\nin\nout\nConnectType\n0\nBaud\n5\nParity\n0\nBits\n3\n"
                 "StopBits\n0\nXon\nFalse\nCTS\nFalse\nDTR\nFalse\nPortName\n\n");
    }

    // Both rows must end in the same path below the folder, whichever way the folder was found.
    void firstRun_data()
    {
        QTest::addColumn<bool>("systemFolder");
        QTest::newRow("system Preferences folder") << true;
        QTest::newRow("preferences folder set by a test") << false;
    }

    void firstRun()
    {
        QFETCH(bool, systemFolder);

        // Neither the Preferences folder nor anything below it exists yet.
        const QString prefs = m_dir->filePath("home/.config");
        if (systemFolder) {
            // An empty sandbox folder makes the program ask the system, which on Linux follows
            // XDG_CONFIG_HOME.
            m_sandbox->setPreferencesFolder(QString());
            useConfigHome(prefs);
        } else
            m_sandbox->setPreferencesFolder(prefs);
        const QString path = QDir(prefs).filePath(kRelativeFile);

        // One call has to make the missing folders, store the default file and leave a ready
        // object in gPref.
        Module1::Init();
        QVERIFY(Module1::gPref);
        QCOMPARE(Module1::gPref->mFile, path);
        QCOMPARE(readBytes(path), kDefaultFile);
        QCOMPARE(text(fieldsOf(*Module1::gPref)), defaultsWith({}));

        // The next start reads the stored file and leaves it as it is.
        writeBytes(path, "Baud\n13\nXon\nTrue\n");
        // A second Init() in the same process plays the next start: it must take the values from
        // disk and not write defaults over them.
        Module1::Init();
        QCOMPARE(text(fieldsOf(*Module1::gPref)), defaultsWith({{"baud", "13"}, {"xon", "1"}}));
        QCOMPARE(readBytes(path), QByteArray("Baud\n13\nXon\nTrue\n"));
    }

    // A second name replaces the file name but not the folder, which still follows the first. The
    // default file exists as soon as the object does.
    void fileNameRule()
    {
        m_sandbox->setPreferencesFolder(m_dir->path());
        TermPreferClass pref(QStringLiteral("Quorvel_DovoDed"), QStringLiteral("Backup"));
        QCOMPARE(pref.mFile, m_dir->filePath("Vorlane Utilities/Quorvel_DovoDed/Backup.Pref"));
        QCOMPARE(readBytes(pref.mFile), kDefaultFile);
    }

    // Each row puts a plain file one level deeper on the way to the settings folder, so creating
    // the folder fails at another step.
    void noSettingsFolder_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::newRow("Preferences folder is a file") << QString("prefs");
        QTest::newRow("Vorlane Utilities is a file") << QString("prefs/Vorlane Utilities");
        QTest::newRow("settings folder is a file") << QString("prefs/Vorlane Utilities/Quorvel_DovoDed");
    }

    // With no folder there is no file: nothing is read or written, the values stay in force.
    void noSettingsFolder()
    {
        QFETCH(QString, blocker);

        // Makes the folders above the blocker, so that the blocker is the first thing in the way.
        QDir().mkpath(QFileInfo(m_dir->filePath(blocker)).path());
        writeBytes(m_dir->filePath(blocker), "Baud\n5\n");
        m_sandbox->setPreferencesFolder(m_dir->filePath("prefs"));
        PrefProbe pref(QStringLiteral("Quorvel_DovoDed"), QString());
        // An empty folder name reports the failure, and mFile stays empty with it.
        QCOMPARE(pref.GetPreferFolder(QStringLiteral("Quorvel_DovoDed")), QString());
        QCOMPARE(pref.mFile, QString());

        pref.mBits = 2;
        // The blocker holds "Baud\n5\n", so reading it by mistake would show as baud 5 in the
        // comparison below.
        pref.ReadData();
        QVERIFY(!pref.WriteData());
        // The user is told which folder stood in the way.
        QVERIFY2(pref.writeError().contains(m_dir->filePath(blocker)), qPrintable(pref.writeError()));
        // The save inside SetPortInfo() fails here too, yet the port must stay in memory.
        pref.SetPortInfo(SystemSerialPort{"/dev/ttyS1", "i", "o"});
        QCOMPARE(text(fieldsOf(pref)), defaultsWith({{"bits", "2"}, {"port", "/dev/ttyS1|i|o"}}));
        QCOMPARE(readBytes(m_dir->filePath(blocker)), QByteArray("Baud\n5\n"));
    }

    void failedSave_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("disk full") << QString("disk full");
        QTest::newRow("settings folder replaced by a file") << QString("folder is a file");
        QTest::newRow("settings file replaced by a folder") << QString("file is a folder");
    }

    // A save that cannot complete leaves the disk and the values in memory as they were.
    // The tests run as root, which ignores folder permissions, so a read-only folder would
    // not fail here; these failures hold for root too: a file size limit stands in for a
    // full disk, and a file or folder in the way stands in for a folder that cannot be written.
    void failedSave()
    {
        QFETCH(QString, failure);

        auto pref = freshPref();
        const QString folder = QFileInfo(pref->mFile).path();
        // The path whose content and surroundings must not change: the folder's own path where a
        // file has taken its place, otherwise the settings file.
        const QString onDisk = failure == "folder is a file" ? folder : pref->mFile;
        if (failure == "folder is a file") {
            QVERIFY(QDir(folder).removeRecursively());
            writeBytes(folder, "not a folder\n");
        } else if (failure == "file is a folder") {
            QVERIFY(QFile::remove(pref->mFile));
            QVERIFY(QDir().mkpath(pref->mFile));
        }
        const QByteArray before = readBytes(onDisk);
        // The names beside it are compared as well, so a temporary file left over from a failed
        // save would be noticed.
        const QStringList entriesBefore =
            QDir(QFileInfo(onDisk).path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);

        pref->mBaud = 13;
        // 200 characters bring the file well past the 64 bytes allowed in the disk-full case.
        pref->mPortName = QString(200, u'p');
        const QString values = text(fieldsOf(*pref));

        bool saved = true;
        if (failure == "disk full") {
            rlimit old{};
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
            rlimit small = old;
            // Lowers the soft limit alone. The hard limit stays, so the old value can be set again
            // afterwards.
            small.rlim_cur = 64;
            // Passing the file size limit raises SIGXFSZ, which by default ends the process.
            // Ignored, it lets the write fail with an error that WriteData() can report.
            auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
            saved = pref->WriteData();
            // Limit and signal handler go back before the result is checked, because a failing
            // check leaves the function at once and later tests would run under the limit.
            setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldHandler);
        } else {
            saved = pref->WriteData();
        }

        QVERIFY(!saved);
        QCOMPARE(text(fieldsOf(*pref)), values);
        // In the row with a folder in the file's place, both reads give the "<unreadable>" marker,
        // so this shows that it still can't be opened as a file.
        QCOMPARE(readBytes(onDisk), before);
        QCOMPARE(QDir(QFileInfo(onDisk).path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), entriesBefore);

        // Once the way is clear the same values save.
        if (failure == "folder is a file") {
            QVERIFY(QFile::remove(folder));
            QVERIFY(QDir().mkpath(folder));
        } else if (failure == "file is a folder") {
            QVERIFY(QDir(pref->mFile).removeRecursively());
        }
        // The same object saves, with no new construction: a failed save must not leave it unable
        // to try again.
        QVERIFY(pref->WriteData());
        QVERIFY(readBytes(pref->mFile).contains("Baud\n13\n"));
    }

    // Each file beside the settings file carries its base name; a file an earlier
    // version kept as "Remote.ini" is moved to its name, contents and all.
    void filesBesideTheSettings_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("former");
        QTest::addColumn<QString>("expected");

        // An empty former name means that no older file is there. The new name is the settings
        // file's base name, a dot and what the file is for.
        QTest::newRow("network robots") << "NetworkRobots" << "" << "Quorvel_DovoDed.NetworkRobots";
        QTest::newRow("remote, new") << "Remote" << "" << "Quorvel_DovoDed.Remote";
        QTest::newRow("remote, kept as Remote.ini") << "Remote" << "Remote.ini" << "Quorvel_DovoDed.Remote";
    }

    void filesBesideTheSettings()
    {
        QFETCH(QString, what);
        QFETCH(QString, former);
        QFETCH(QString, expected);
        const QString folder = m_dir->path();
        // The settings file itself is not created; its path is enough to work out the names beside
        // it.
        const QString settings = QDir(folder).filePath("Quorvel_DovoDed.Pref");
        const QByteArray kept("[remote]\nport=8650\n");
        if (!former.isEmpty()) {
            QFile old(QDir(folder).filePath(former));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(kept);
        }
        // Asking for the path is also what moves the older file, so it has to be in place before
        // this call.
        const QString path = AppFiles::besideSettings(settings, what);
        QCOMPARE(QFileInfo(path).dir().absolutePath(), QDir(folder).absolutePath());
        QCOMPARE(QFileInfo(path).fileName(), expected);
        if (!former.isEmpty()) {
            QCOMPARE(readBytes(path), kept);
            // One single name in the folder proves a move: a copy would have left Remote.ini there
            // too.
            QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{expected});
        }
    }
};

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "test_settings_file.moc"
