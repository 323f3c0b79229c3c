// Which pad is which across unplugging and restarts, and the pads file: window-free,
// without SDL.
#include "input/PadBindings.h"
#include "input/PadKey.h"
#include "input/PadsFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString guidA = QStringLiteral("030000005e0400008e02000010010000");
const QString guidB = QStringLiteral("050000004c050000cc09000000810000");

// "serial=S,guid=A|B,name=N": a pad as it says it is.
PadIdentity padOf(const QString &text)
{
    PadIdentity pad;
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        const QString value = part.section(u'=', 1);
        if (part.startsWith(u"serial="))
            pad.serial = value;
        else if (part.startsWith(u"guid="))
            pad.guid = value == u"A" ? guidA : value == u"B" ? guidB : value;
        else if (part.startsWith(u"name="))
            pad.name = value;
    }
    return pad;
}

QString padKey(const QString &guid, int ordinal, const QString &name)
{
    return QStringLiteral("pad\t%1\t%2\t%3").arg(guid).arg(ordinal).arg(name);
}

} // namespace

class PadBindingsTest : public QObject
{
    Q_OBJECT
private slots:
    void keys_data();
    void keys();
    void replugSequence_data();
    void replugSequence();
    void readsOnlyWhatFits_data();
    void readsOnlyWhatFits();
    void fileIsBounded();
    void bindingsFollowTheFleet();
    void comeBackAfterARestart();
};

void PadBindingsTest::keys_data()
{
    QTest::addColumn<QString>("pad");
    QTest::addColumn<QStringList>("attached");
    QTest::addColumn<QString>("key");

    const QString padA = padKey(guidA, 1, QStringLiteral("Pad"));
    QTest::newRow("a serial number is the pad") << "serial=X1,guid=A,name=Pad" << QStringList{padA} << "serial\tX1";
    QTest::newRow("a serial another pad reports tells nothing")
        << "serial=000000,guid=A,name=Pad" << QStringList{QStringLiteral("serial\t000000")} << padA;
    QTest::newRow("no serial: GUID, name, first of its kind") << "guid=A,name=Pad" << QStringList{} << padA;
    QTest::newRow("the second of its kind")
        << "guid=A,name=Pad" << QStringList{padA} << padKey(guidA, 2, QStringLiteral("Pad"));
    QTest::newRow("the lowest number free: the first came back")
        << "guid=A,name=Pad" << QStringList{padKey(guidA, 2, QStringLiteral("Pad"))} << padA;
    QTest::newRow("another name is another kind")
        << "guid=A,name=Other" << QStringList{padA} << padKey(guidA, 1, QStringLiteral("Other"));
    QTest::newRow("another GUID is another kind")
        << "guid=B,name=Pad" << QStringList{padA} << padKey(guidB, 1, QStringLiteral("Pad"));
    QTest::newRow("GUID in capitals") << "guid=030000005E0400008E02000010010000,name=Pad" << QStringList{} << padA;
    QTest::newRow("no GUID") << "name=Pad" << QStringList{} << padKey(QString(32, u'0'), 1, QStringLiteral("Pad"));
    QTest::newRow("no name") << "guid=A" << QStringList{} << padKey(guidA, 1, QStringLiteral("?"));
    QTest::newRow("a tab or line end in a name cannot break a line")
        << "guid=A,name=Pad\tone\ntwo" << QStringList{} << padKey(guidA, 1, QStringLiteral("Pad\uFFFDone\uFFFDtwo"));
    QTest::newRow("a long serial is cut")
        << "serial=" + QString(300, u's') << QStringList{} << "serial\t" + QString(PadKey::MaxFieldLength, u's');
    QTest::newRow("blank serial") << "serial=  ,guid=A,name=Pad" << QStringList{} << padA;
}

void PadBindingsTest::keys()
{
    QFETCH(QString, pad);
    QFETCH(QStringList, attached);
    QFETCH(QString, key);
    const QString made = PadKey::forPluggedPad(padOf(pad), attached);
    QCOMPARE(made, key);
    QVERIFY(PadKey::isKey(made));
}

// Pads of one kind without serial numbers plugged and unplugged in turn: "+a" pad a
// comes, "-a" it goes; `ordinals` the number each got as it came.
void PadBindingsTest::replugSequence_data()
{
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("ordinals");
    QTest::newRow("one pad, replugged") << "+a -a +a"
                                        << "a1 a1";
    QTest::newRow("two: the first replugged comes back first") << "+a +b -a +a"
                                                               << "a1 b2 a1";
    QTest::newRow("two: the second replugged comes back second") << "+a +b -b +b"
                                                                 << "a1 b2 b2";
    // Nothing tells two pads alike apart: the one plugged first is the first.
    QTest::newRow("two unplugged, replugged the other way round: they swap") << "+a +b -a -b +b +a"
                                                                             << "a1 b2 b1 a2";
    QTest::newRow("a third fills the gap") << "+a +b +c -b +d"
                                           << "a1 b2 c3 d2";
}

void PadBindingsTest::replugSequence()
{
    QFETCH(QString, events);
    QFETCH(QString, ordinals);
    const PadIdentity pad{QString(), guidA, QStringLiteral("Pad")};
    QMap<QChar, QString> attached;
    QStringList got;
    for (const QString &e : events.split(u' ')) {
        const QChar who = e.at(1);
        if (e.front() == u'-') {
            attached.remove(who);
            continue;
        }
        const QString key = PadKey::forPluggedPad(pad, attached.values());
        attached.insert(who, key);
        got << QString(who) + key.section(u'\t', 2, 2);
    }
    QCOMPARE(got.join(u' '), ordinals);
}

void PadBindingsTest::readsOnlyWhatFits_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("kept");
    const QByteArray key = "pad\t" + guidA.toLatin1() + "\t1\tPad";
    QTest::newRow("a pad") << "red\t" + key << true;
    QTest::newRow("a serial") << QByteArray("red\tserial\tX1") << true;
    QTest::newRow("CR LF") << "red\t" + key + "\r" << true;
    QTest::newRow("a name of the robots file's kind") << "Kitchen robot\t" + key << true;
    QTest::newRow("no robot") << "\t" + key << false;
    QTest::newRow("no key") << QByteArray("red") << false;
    QTest::newRow("robot name with a space at its end") << "red \t" + key << false;
    QTest::newRow("robot name too long") << QByteArray(40, 'r') + "\t" + key << false;
    QTest::newRow("unknown kind") << QByteArray("red\tusb\tX1") << false;
    QTest::newRow("empty serial") << QByteArray("red\tserial\t") << false;
    QTest::newRow("serial with a tab") << QByteArray("red\tserial\tX\t1") << false;
    QTest::newRow("GUID too short") << QByteArray("red\tpad\t0300\t1\tPad") << false;
    QTest::newRow("GUID not hex") << "red\tpad\t" + QByteArray(32, 'g') + "\t1\tPad" << false;
    QTest::newRow("number zero") << "red\tpad\t" + guidA.toLatin1() + "\t0\tPad" << false;
    QTest::newRow("number with a sign") << "red\tpad\t" + guidA.toLatin1() + "\t+1\tPad" << false;
    QTest::newRow("number too big") << "red\tpad\t" + guidA.toLatin1() + "\t100\tPad" << false;
    QTest::newRow("no name") << "red\tpad\t" + guidA.toLatin1() + "\t1\t" << false;
    QTest::newRow("a name too long") << "red\tpad\t" + guidA.toLatin1() + "\t1\t" + QByteArray(200, 'n') << false;
    QTest::newRow("a control character") << "red\tpad\t" + guidA.toLatin1() + "\t1\tP\x01" << false;
    QTest::newRow("not UTF-8") << "red\tpad\t" + guidA.toLatin1() + "\t1\tP\xff\xfe" << true;
    QTest::newRow("binary junk") << QByteArray("\x00\x01\x02\t\x03", 5) << false;
}

void PadBindingsTest::readsOnlyWhatFits()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, kept);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quorvel_DovoDed.Pads"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A good line on each side: one bad line costs only itself.
    file.write("blue\tserial\tFIRST\n" + line + "\nblue\tserial\tLAST\n");
    file.close();
    const QList<PadsFile::Binding> read = PadsFile::read(path);
    QCOMPARE(read.size(), kept ? 3 : 2);
    QCOMPARE(read.first().key, QStringLiteral("serial\tFIRST"));
    QCOMPARE(read.last().key, QStringLiteral("serial\tLAST"));
}

void PadBindingsTest::fileIsBounded()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quorvel_DovoDed.Pads"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Twice the lines it keeps, a key read twice, then a line past the size read.
    file.write("red\tserial\tS0\nblue\tserial\tS0\n");
    for (int i = 1; i < 2 * PadsFile::MaxBindings; ++i)
        file.write("red\tserial\tS" + QByteArray::number(i) + "\n");
    file.write(QByteArray(PadsFile::MaxFileBytes, '\n'));
    file.write("red\tserial\tBEYOND\n");
    file.close();
    const QList<PadsFile::Binding> read = PadsFile::read(path);
    QCOMPARE(read.size(), PadsFile::MaxBindings);
    QCOMPARE(read.first(), (PadsFile::Binding{QStringLiteral("red"), QStringLiteral("serial\tS0")}));
    QVERIFY(std::none_of(read.begin(), read.end(), [](const auto &b) { return b.key.endsWith(u"BEYOND"); }));
    QVERIFY(PadsFile::read(dir.filePath(QStringLiteral("none"))).isEmpty());
}

void PadBindingsTest::bindingsFollowTheFleet()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quorvel_DovoDed.Pads"));
    const auto fileText = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    };
    PadBindings bindings;
    bindings.load(path, [](const QString &) { return true; });
    bindings.bind(QStringLiteral("serial\tA"), QStringLiteral("red"));
    bindings.bind(QStringLiteral("serial\tB"), QStringLiteral("blue"));
    bindings.bind(QStringLiteral("serial\tC"), QStringLiteral("red"));
    QCOMPARE(fileText(), QByteArray("red\tserial\tA\nblue\tserial\tB\nred\tserial\tC\n"));
    // A pad bound to another robot moves.
    bindings.bind(QStringLiteral("serial\tA"), QStringLiteral("blue"));
    QCOMPARE(bindings.keysOf(QStringLiteral("blue")), (QStringList{"serial\tA", "serial\tB"}));
    QCOMPARE(fileText(), QByteArray("blue\tserial\tA\nblue\tserial\tB\nred\tserial\tC\n"));
    bindings.robotRenamed(QStringLiteral("blue"), QStringLiteral("navy"));
    QCOMPARE(bindings.robotOf(QStringLiteral("serial\tB")), QStringLiteral("navy"));
    QCOMPARE(fileText(), QByteArray("navy\tserial\tA\nnavy\tserial\tB\nred\tserial\tC\n"));
    bindings.robotRemoved(QStringLiteral("navy"));
    QCOMPARE(bindings.robotOf(QStringLiteral("serial\tA")), QString());
    QCOMPARE(fileText(), QByteArray("red\tserial\tC\n"));
    bindings.unbind(QStringLiteral("serial\tC"));
    QCOMPARE(fileText(), QByteArray());
}

void PadBindingsTest::comeBackAfterARestart()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quorvel_DovoDed.Pads"));
    {
        PadBindings before;
        before.load(path, [](const QString &) { return true; });
        before.bind(QStringLiteral("serial\tA"), QStringLiteral("red"));
        before.bind(padKey(guidA, 2, QStringLiteral("Pad")), QStringLiteral("gone"));
    }
    PadBindings after;
    // A robot no longer in the fleet loses its pads, in the file at its next change.
    after.load(path, [](const QString &robot) { return robot != u"gone"; });
    QCOMPARE(after.robotOf(QStringLiteral("serial\tA")), QStringLiteral("red"));
    QCOMPARE(after.robotOf(padKey(guidA, 2, QStringLiteral("Pad"))), QString());
    QCOMPARE(PadsFile::read(path).size(), 2);
    after.bind(QStringLiteral("serial\tB"), QStringLiteral("red"));
    QCOMPARE(PadsFile::read(path),
             (QList<PadsFile::Binding>{{QStringLiteral("red"), QStringLiteral("serial\tA")},
                                       {QStringLiteral("red"), QStringLiteral("serial\tB")}}));
}

QTEST_GUILESS_MAIN(PadBindingsTest)
#include "test_pad_bindings.moc"
