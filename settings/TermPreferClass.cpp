#include "settings/TermPreferClass.h"

#include "settings/BoundedLineReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <limits>

namespace {

QString &preferencesOverride()
{
    static QString path;
    return path;
}

// Only an existing folder counts: a file of the same name makes the creation fail.
bool makeFolder(const QString &path)
{
    QDir().mkpath(path);
    return QFileInfo(path).isDir();
}

void writeLine(QIODevice &out, const QString &text)
{
    out.write(text.toUtf8());
    out.write("\n", 1);
}

// Leading sign and digits; whatever follows is ignored, so "12abc" is 12 and "abc" is 0.
// Values beyond Int32 saturate rather than wrap.
qint32 toInt32(const QString &text)
{
    constexpr qint64 limit = qint64(std::numeric_limits<qint32>::max()) + 1;
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            break;
        value = std::min(value * 10 + (c - u'0'), limit);
    }
    if (negative)
        return qint32(-value);
    return qint32(std::min<qint64>(value, std::numeric_limits<qint32>::max()));
}

} // namespace

TermPreferClass::TermPreferClass(const QString &baseName, const QString &fileName)
{
    const QString folder = GetPreferFolder(baseName);
    if (!folder.isEmpty())
        mFile = QDir(folder).filePath((fileName.isEmpty() ? baseName : fileName) + QStringLiteral(".Pref"));
    if (!mFile.isEmpty() && !QFileInfo::exists(mFile))
        WriteData();
}

void TermPreferClass::setPreferencesFolderForTesting(const QString &path)
{
    preferencesOverride() = path;
}

QString TermPreferClass::GetPreferFolder(const QString &name)
{
    QString base = preferencesOverride();
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (base.isEmpty())
        return QString();
    const QString vendor = QDir(base).filePath(QStringLiteral("Vorlane Utilities"));
    const QString folder = QDir(vendor).filePath(name);
    for (const QString &path : {base, vendor, folder}) {
        if (!makeFolder(path)) {
            m_unmadeFolder = path;
            return QString();
        }
    }
    return folder;
}

bool TermPreferClass::WriteData()
{
    m_writeError.clear();
    if (mFile.isEmpty()) {
        m_writeError = m_unmadeFolder.isEmpty() ? QStringLiteral("no folder for settings was found")
                                                : QStringLiteral("the folder %1 could not be made").arg(m_unmadeFolder);
        return false;
    }
    // The new file is written beside the old one and renamed over it, so a failed save
    // (disk full, folder gone) leaves the settings on disk as they were.
    QSaveFile out(mFile);
    if (!out.open(QIODevice::WriteOnly)) {
        m_writeError =
            QFileInfo(mFile).isDir() ? QStringLiteral("a folder of that name is in the way") : out.errorString();
        return false;
    }
    if (mPortInfo) {
        writeLine(out, QStringLiteral("SerialPort"));
        writeLine(out, mPortInfo->mName);
        writeLine(out, mPortInfo->mInputDriverName);
        writeLine(out, mPortInfo->mOutputDriverName);
    }
    writeLine(out, QStringLiteral("ConnectType"));
    writeLine(out, QString::number(mConnectType));
    writeLine(out, QStringLiteral("Baud"));
    writeLine(out, QString::number(mBaud));
    writeLine(out, QStringLiteral("Parity"));
    writeLine(out, QString::number(mParity));
    writeLine(out, QStringLiteral("Bits"));
    writeLine(out, QString::number(mBits));
    writeLine(out, QStringLiteral("StopBits"));
    writeLine(out, QString::number(mStopBits));
    writeLine(out, QStringLiteral("Xon"));
    WriteBoolean(out, mXon);
    writeLine(out, QStringLiteral("CTS"));
    WriteBoolean(out, mCTS);
    writeLine(out, QStringLiteral("DTR"));
    WriteBoolean(out, mDTR);
    writeLine(out, QStringLiteral("PortName"));
    writeLine(out, mPortName);
    // Qt 6.4's commit() reports success after a short final write (a full disk) and renames
    // the cut file over the old one, so the buffer is flushed here and any error abandons
    // the save; the unsaved file is discarded with `out`.
    if (!out.flush() || out.error() != QFileDevice::NoError || !out.commit()) {
        m_writeError = out.errorString();
        if (QFileInfo(mFile).isDir())
            m_writeError = QStringLiteral("a folder of that name is in the way");
        return false;
    }
    return true;
}

LineSettings TermPreferClass::lineSettings() const
{
    LineSettings line;
    line.baudRow = mBaud;
    line.bitsRow = mBits;
    line.parityRow = mParity;
    line.stopRow = mStopBits;
    line.xon = mXon;
    line.cts = mCTS;
    line.dtr = mDTR;
    return line;
}

void TermPreferClass::setLineSettings(const LineSettings &line)
{
    mBaud = line.baudRow;
    mBits = line.bitsRow;
    mParity = line.parityRow;
    mStopBits = line.stopRow;
    mXon = line.xon;
    mCTS = line.cts;
    mDTR = line.dtr;
}

void TermPreferClass::SetPortInfo(const SystemSerialPort &port)
{
    mPortInfo = SerialPortInfo(port);
    WriteData();
}

void TermPreferClass::ReadData()
{
    if (mFile.isEmpty() || !QFileInfo::exists(mFile))
        return;
    QFile in(mFile);
    if (!in.open(QIODevice::ReadOnly))
        return;
    ReadFrom(in);
}

void TermPreferClass::ReadFrom(QIODevice &device)
{
    BoundedLineReader in(device);
    // Value lines are never tested as keys, but a line after an unknown key is: stored files
    // rely on both, so the entries are read strictly one after another.
    do {
        const QString key = in.readLine();
        if (key == u"SerialPort") {
            SerialPortInfo info;
            info.mName = in.readLine();
            info.mInputDriverName = in.readLine();
            info.mOutputDriverName = in.readLine();
            mPortInfo = info;
        } else if (key == u"ConnectType") {
            mConnectType = toInt32(in.readLine());
        } else if (key == u"Baud") {
            mBaud = toInt32(in.readLine());
        } else if (key == u"Parity") {
            mParity = toInt32(in.readLine());
        } else if (key == u"Bits") {
            mBits = toInt32(in.readLine());
        } else if (key == u"StopBits") {
            mStopBits = toInt32(in.readLine());
        } else if (key == u"Xon") {
            mXon = ReadBoolean(in);
        } else if (key == u"CTS") {
            mCTS = ReadBoolean(in);
        } else if (key == u"DTR") {
            mDTR = ReadBoolean(in);
        } else if (key == u"PortName") {
            mPortName = in.readLine();
        }
    } while (!in.atEnd());
}

void TermPreferClass::WriteBoolean(QIODevice &out, bool value)
{
    writeLine(out, value ? QStringLiteral("True") : QStringLiteral("False"));
}

bool TermPreferClass::ReadBoolean(BoundedLineReader &in)
{
    return in.readLine() == u"True";
}
