#pragma once

#include "serial/LineSettings.h"
#include "settings/SerialPortInfo.h"

#include <QString>
#include <QtGlobal>

#include <optional>

class BoundedLineReader;
class QIODevice;

// The user's serial settings and robot choice: held in memory for the whole run and kept in
// a line-oriented text file under the user's Preferences folder. Failures are silent; the
// values in memory stay in force whatever happens to the file.
class TermPreferClass
{
public:
    // Finds or creates the settings folder named baseName and writes the defaults when the
    // file (fileName, or baseName when empty, plus ".Pref") does not exist yet.
    TermPreferClass(const QString &baseName, const QString &fileName);

    // Replaces the whole file, or leaves the old one untouched; true when it was replaced.
    bool WriteData();
    // Why the last WriteData failed, in plain words; empty after a success.
    QString writeError() const { return m_writeError; }
    void SetPortInfo(const SystemSerialPort &port);
    void ReadData();
    // The parsing of ReadData, from any device; keys the input lacks keep their values.
    void ReadFrom(QIODevice &in);

    // The seven line settings, kept in the members below.
    LineSettings lineSettings() const;
    void setLineSettings(const LineSettings &line);

    // Tests put the Preferences folder somewhere of their own; empty restores the system's.
    static void setPreferencesFolderForTesting(const QString &path);

    std::optional<SerialPortInfo> mPortInfo;
    QString mFile; // full path of the settings file; empty when there is no settings folder
    qint32 mConnectType = 0;
    qint32 mBaud = 3;
    qint32 mParity = 0;
    qint32 mBits = 3;
    qint32 mStopBits = 0;
    bool mXon = false;
    bool mCTS = false;
    bool mDTR = false;
    QString mPortName;

private:
    QString m_writeError;
    QString m_unmadeFolder; // the folder that could not be made, for the user to see

protected:
    // The folder's path, or empty when it cannot be found or made.
    QString GetPreferFolder(const QString &name);
    static void WriteBoolean(QIODevice &out, bool value);
    static bool ReadBoolean(BoundedLineReader &in);
};
