// The motion file: what it takes, what it refuses with the line that says why, and
// that what it writes reads back the same.
#include "motion/MotionFile.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// "0 up|400 release" for the motion's steps.
QString steps(const Motion &m)
{
    QStringList out;
    for (const MotionEvent &e : m.events)
        out << QStringLiteral("%1 %2").arg(e.ms).arg(MotionFile::whatName(e.what));
    // A motion without steps gives an empty string, which is what the header-only row expects.
    return out.join(u'|');
}

} // namespace

// The tables hold raw file bytes and whole English messages, and both are compared exactly, so
// rewording a message in the parser means changing it here too.
class MotionFileTest : public QObject
{
    Q_OBJECT
private slots:
    void goodFiles_data();
    void goodFiles();
    void badLines_data();
    void badLines();
    void roundTrip_data();
    void roundTrip();
    void hotkeyLineEdits_data();
    void hotkeyLineEdits();
    void readRefusesWhatIsNoMotionFile();
};

// A plain literal in a row is stored as a QString, which suits the steps and hotkey columns. The
// text column holds bytes, so its values have to be spelled out as QByteArray or the types would
// not match.
void MotionFileTest::goodFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("hotkey");
    QTest::addColumn<int>("comments");

    // The count is 1 because the header, though it starts with #, is not one of the comments.
    QTest::newRow("the example") << QByteArray("# quorvel motion 1\n# wave, then bow\n0 up\n400 release\n600 triangle\n"
                                               "1000 neutral\n1100 circle\n")
                                 << "0 up|400 release|600 triangle|1000 neutral|1100 circle"
                                 << "" << 1;
    QTest::newRow("header only") << QByteArray("# quorvel motion 1\n") << ""
                                 << "" << 0;
    QTest::newRow("no line end at the end") << QByteArray("# quorvel motion 1\n0 up") << "0 up"
                                            << "" << 0;
    QTest::newRow("CR LF") << QByteArray("# quorvel motion 1\r\n0 l1\r\n5 r2\r\n") << "0 l1|5 r2"
                           << "" << 0;
    // All carriage returns before the line end are dropped, not just one; otherwise the header
    // would not match.
    QTest::newRow("CR CR LF") << QByteArray("# quorvel motion 1\r\r\n# c\r\r\n0 l1\r\r\n") << "0 l1"
                              << "" << 1;
    // Lines of nothing but spaces and tabs are skipped, and any run of them may stand before,
    // between or after the two fields.
    QTest::newRow("blank lines, tabs and spaces")
        << QByteArray("# quorvel motion 1\n\n   \n\t\n  0\t select \n\n7   start\n") << "0 select|7 start"
        << "" << 0;
    // A time may repeat but not go back, and steps with equal times keep the order they have in
    // the file.
    QTest::newRow("equal times") << QByteArray("# quorvel motion 1\n10 up\n10 down\n10 release\n")
                                 << "10 up|10 down|10 release"
                                 << "" << 0;
    QTest::newRow("every button") << QByteArray(
        "# quorvel motion 1\n0 up\n0 down\n0 right\n0 left\n0 triangle\n0 circle\n"
        "0 cross\n0 square\n0 l1\n0 l2\n0 r1\n0 r2\n0 select\n0 start\n")
                                  << "0 up|0 down|0 right|0 left|0 triangle|0 circle|0 cross|0 square|0 l1|0 l2|0 r1|0 "
                                     "r2|0 select|0 start"
                                  << "" << 0;
    // 86400000 ms is 24 hours, and the limit itself is still allowed. "0000" is read as 0.
    QTest::newRow("the longest motion, leading zeros")
        << QByteArray("# quorvel motion 1\n0000 up\n86400000 release\n") << "0 up|86400000 release"
        << "" << 0;
    // A valid key line sets the hotkey and does not count as a comment.
    QTest::newRow("hotkey") << QByteArray("# quorvel motion 1\n# key F5\n0 up\n") << "0 up"
                            << "F5" << 0;
    QTest::newRow("hotkey F12, CR LF") << QByteArray("# quorvel motion 1\r\n# key F12\r\n") << ""
                                       << "F12" << 0;
    QTest::newRow("the last hotkey line wins") << QByteArray("# quorvel motion 1\n# key F1\n# key F2\n") << ""
                                               << "F2" << 0;
    // Four near misses: a key past F12, a leading zero, a word that is no key, and a space at the
    // end. None sets a hotkey, and none is an error; they are kept as comments, hence the 4.
    QTest::newRow("key lines that are comments")
        << QByteArray("# quorvel motion 1\n# key F13\n# key F05\n# key moments\n# key F5 \n") << ""
        << "" << 4;
    // A # with nothing after it still counts as a comment.
    QTest::newRow("comments between steps")
        << QByteArray("# quorvel motion 1\n0 up\n# now bow\n#\n50 down\n") << "0 up|50 down"
        << "" << 2;
}

void MotionFileTest::goodFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, steps);
    QFETCH(QString, hotkey);
    QFETCH(int, comments);
    const MotionFile::Parsed parsed = MotionFile::parse(text, QStringLiteral("walk.motion"));
    QVERIFY2(parsed.ok(), qPrintable(parsed.error.english()));
    // The fetched variable hides the helper of the same name, so the call needs the leading
    // colons.
    QCOMPARE(::steps(parsed.motion), steps);
    QCOMPARE(parsed.motion.hotkey, hotkey);
    QCOMPARE(parsed.motion.comments.size(), comments);
}

void MotionFileTest::badLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");

    // The order of the names is the order the message lists them in.
    const QString buttons = QStringLiteral("up down right left triangle circle cross square l1 l2 r1 r2 select start");
    const QString header = QStringLiteral("walk.motion, line 1: the first line must be \"# quorvel motion 1\"");
    QTest::newRow("empty file") << QByteArray() << header + ", and it is empty";
    QTest::newRow("another header") << QByteArray("# quorvel motion 2\n0 up\n")
                                    << header + ", not \"# quorvel motion 2\"";
    QTest::newRow("header after a blank line") << QByteArray("\n# quorvel motion 1\n") << header + ", and it is empty";
    // What cannot be seen is said: the words never look like what the user wrote.
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF# quorvel motion 1\n")
                                     << header
            + ", and the file starts with a byte-order mark (an editor's \"UTF-8 with BOM\"): save it as UTF-8 "
              "without one";
    // The carriage return belongs to the line end and is neither quoted nor counted; only the
    // space before it is named.
    QTest::newRow("a space at the end of the header")
        << QByteArray("# quorvel motion 1 \r\n0 up\n")
        << header + ", not \"# quorvel motion 1 \" (it ends with a space)";
    // The tab is written out as \t, and both characters go into the count of 2.
    QTest::newRow("a tab and a space at the end of the header")
        << QByteArray("# quorvel motion 1\t \n")
        << header + ", not \"# quorvel motion 1\\t \" (it ends with 2 spaces or tabs)";
    // A hex escape in a literal takes in every hex digit that follows. It ends after 01 here
    // because "m" is not one.
    QTest::newRow("a control byte in the header")
        << QByteArray("# quorvel\x01motion 1\n") << header + ", not \"# quorvel\\x01motion 1\"";
    QTest::newRow("not a button") << QByteArray("# quorvel motion 1\n0 up\n100 walk-faster\n")
                                  << "walk.motion, line 3: \"walk-faster\" is not a button; use one of " + buttons
            + ", release or neutral";
    QTest::newRow("names are lower case")
        << QByteArray("# quorvel motion 1\n0 Up\n")
        << "walk.motion, line 2: \"Up\" is not a button; use one of " + buttons + ", release or neutral";
    QTest::newRow("time missing") << QByteArray("# quorvel motion 1\nup\n")
                                  << "walk.motion, line 2: expected \"MS WHAT\", such as \"400 up\"";
    // A comment cannot follow a step on the same line: the # and the word after it count as
    // further fields.
    QTest::newRow("three fields") << QByteArray("# quorvel motion 1\n0 up # wave\n")
                                  << "walk.motion, line 2: expected \"MS WHAT\", such as \"400 up\"";
    QTest::newRow("negative time") << QByteArray("# quorvel motion 1\n-5 up\n")
                                   << "walk.motion, line 2: \"-5\" is not a time in whole milliseconds";
    QTest::newRow("fraction") << QByteArray("# quorvel motion 1\n\n\n1.5 up\n")
                              << "walk.motion, line 4: \"1.5\" is not a time in whole milliseconds";
    QTest::newRow("past a day") << QByteArray("# quorvel motion 1\n86400001 up\n")
                                << "walk.motion, line 2: \"86400001\" is past the longest motion, 86400000 ms";
    // More digits than a 64-bit integer can hold. The message has to be the one for a time that is
    // too long, not the one for something that is no number.
    QTest::newRow("huge number") << QByteArray("# quorvel motion 1\n99999999999999999999999999 up\n")
                                 << "walk.motion, line 2: \"99999999999999999999999999\" is past the longest motion, "
                                    "86400000 ms";
    QTest::newRow("earlier than the line before") << QByteArray("# quorvel motion 1\n600 up\n# x\n400 down\n")
                                                  << "walk.motion, line 4: 400 comes before 600 on the line above";
    // Of the 100 letters the message quotes 40 and then an ellipsis, so a broken file cannot flood
    // it.
    QTest::newRow("a long word is cut in the message")
        << QByteArray("# quorvel motion 1\n0 " + QByteArray(100, 'x') + "\n")
        << "walk.motion, line 2: \"" + QString(40, u'x') + QChar(0x2026) + "\" is not a button; use one of " + buttons
            + ", release or neutral";
    // The length is given because a plain literal would end at the NUL. 24 bytes are the 19 of the
    // header line and the 5 of the step, without its line end.
    QTest::newRow("NUL byte") << QByteArray("# quorvel motion 1\n0 u\0p\n", 24)
                              << "walk.motion, line 2: \"u\\x00p\" is not a button; use one of " + buttons
            + ", release or neutral";
}

void MotionFileTest::badLines()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    const MotionFile::Parsed parsed = MotionFile::parse(text, QStringLiteral("walk.motion"));
    // Nothing read before the bad line may be left over: several rows have a good step first, and
    // it must not be played.
    QCOMPARE(parsed.error.english(), error);
    // A motion with an error plays nothing.
    QVERIFY(parsed.motion.events.empty());
}

// The rows follow the layout the writer uses: header, key line, comments, steps, with LF line
// ends. A valid file laid out otherwise would read well but not come back byte for byte.
void MotionFileTest::roundTrip_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("the example") << QByteArray("# quorvel motion 1\n# wave, then bow\n0 up\n400 release\n600 triangle\n"
                                               "1000 neutral\n1100 circle\n");
    QTest::newRow("hotkey and comments") << QByteArray("# quorvel motion 1\n# key F7\n# a\n#b\n0 select\n1 start\n");
    QTest::newRow("nothing but the header") << QByteArray("# quorvel motion 1\n");
    // These bytes would be lost if the comment went through a QString as UTF-8, so comments have
    // to be carried as bytes.
    QTest::newRow("a comment that is not UTF-8") << QByteArray("# quorvel motion 1\n# \xff\xfe\n");
}

void MotionFileTest::roundTrip()
{
    QFETCH(QByteArray, text);
    const MotionFile::Parsed parsed = MotionFile::parse(text, QStringLiteral("a.motion"));
    QVERIFY(parsed.ok());
    // These files are already in the writer's own layout.
    QCOMPARE(MotionFile::write(parsed.motion), text);
    QCOMPARE(MotionFile::parse(MotionFile::write(parsed.motion), QStringLiteral("a.motion")).motion, parsed.motion);
}

void MotionFileTest::hotkeyLineEdits_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("added after the first line") << QByteArray("# quorvel motion 1\n# mine\n0 up\n") << "F5"
                                                << QByteArray("# quorvel motion 1\n# key F5\n# mine\n0 up\n");
    // The new line goes straight after the header, and the old one is removed from wherever it
    // stood, so a single key line is left.
    QTest::newRow("replaced where it was not") << QByteArray("# quorvel motion 1\n0 up\n# key F2\n") << "F3"
                                               << QByteArray("# quorvel motion 1\n# key F3\n0 up\n");
    // An empty key takes the line out and leaves no blank line behind.
    QTest::newRow("removed") << QByteArray("# quorvel motion 1\n# key F2\n0 up\n") << ""
                             << QByteArray("# quorvel motion 1\n0 up\n");
    // The added line takes the line ending the file already uses, so an edit does not mix the two.
    QTest::newRow("CR LF kept") << QByteArray("# quorvel motion 1\r\n0 up\r\n") << "F1"
                                << QByteArray("# quorvel motion 1\r\n# key F1\r\n0 up\r\n");
}

void MotionFileTest::hotkeyLineEdits()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, key);
    QFETCH(QByteArray, after);
    QCOMPARE(MotionFile::withHotkey(text, key), after);
    // Reads the expected text, not the result, to show that the parser finds the same key in it;
    // for the row that removes the key, an empty one.
    QCOMPARE(MotionFile::parse(after, QStringLiteral("a.motion")).motion.hotkey, key);
}

void MotionFileTest::readRefusesWhatIsNoMotionFile()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.motion"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a pipe with no writer would block for ever.
    QCOMPARE(MotionFile::read(fifo).error.english(), QStringLiteral("pipe.motion: not a regular file"));
    QCOMPARE(MotionFile::read(dir.filePath(QStringLiteral("gone.motion"))).error.english(),
             QStringLiteral("gone.motion: no such motion"));
    // Reached through a link, so the check has to look at the target. A size limit would not be
    // enough: the device reports no size, yet reading it never ends.
    QFile::link(QStringLiteral("/dev/zero"), dir.filePath(QStringLiteral("zero.motion")));
    QCOMPARE(MotionFile::read(dir.filePath(QStringLiteral("zero.motion"))).error.english(),
             QStringLiteral("zero.motion: not a regular file"));

    QFile big(dir.filePath(QStringLiteral("big.motion")));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // resize() makes the file one byte too long without writing 4 MiB. Its content is no motion
    // either, so getting the size message shows that the length is checked before the text is
    // parsed.
    QVERIFY(big.resize(MotionFile::MaxBytes + 1));
    big.close();
    QCOMPARE(MotionFile::read(big.fileName()).error.english(), QStringLiteral("big.motion: larger than 4 MiB"));

    QFile good(dir.filePath(QStringLiteral("good.motion")));
    QVERIFY(good.open(QIODevice::WriteOnly));
    good.write("# quorvel motion 1\n0 up\n");
    good.close();
    // The counterpart to the refusals above: an ordinary file goes through the same call and gives
    // its one step.
    QCOMPARE(MotionFile::read(good.fileName()).motion.eventCount(), 1);
}

// Nothing here needs a window, so the test runs on a core application and without a display.
QTEST_GUILESS_MAIN(MotionFileTest)
#include "test_motion_file.moc"
