/*
 * Moves robot settings between the running stations and two stores: the settings held in gPref for
 * the first robot, and the robots file for the others. loadFirst() and load() read at start, and
 * give() applies an entry to a station, then listens to it, so that a later port or model change
 * runs through keepChange() and keep() into write(). Changes to the robots file go through
 * write(), which also refreshes what problems() reports. Line settings reach a file from the live
 * robot only through save(); until then m_storedLines holds the saved ones.
 */
#include "robot/RobotStore.h"

#include "robot/RobotStation.h"
#include "robot/UserNotices.h"
#include "serial/SerialPortList.h"
#include "settings/AppFiles.h"
#include "settings/Module1.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <cstdio>

// Holds the first robot by reference, so that robot must outlive the store; fileOf(), storedLine()
// and save() recognise it by its address.
RobotStore::RobotStore(const RobotStation &first, QObject *parent)
    : QObject(parent)
    , m_first(first)
{
}

void RobotStore::loadFirst(RobotStation &robot)
{
    // Without read settings the robot stays as it is and firstLoaded() stays false.
    const TermPreferClass *pref = Module1::gPref.get();
    if (!pref)
        return;
    m_firstLoaded = true;
    robot.setLineSettings(pref->lineSettings());
    // A choice no radio button has leaves the model as it is.
    if (pref->mConnectType == 0 || pref->mConnectType == 1)
        robot.setModel(pref->mConnectType == 0 ? RobotModel::Xero : RobotModel::Zak);
    // As the port list will show it: the stored port while it is listed, else the
    // list's first row.
    const QList<SystemSerialPort> listed = SerialPortList::ports();
    // With COM3 and COM7 listed and COM7 stored, the loop ends on COM7; with COM3 and COM5 listed
    // it stays on COM3. An empty list gives an empty port.
    QString port = listed.isEmpty() ? QString() : listed.first().Name;
    for (const SystemSerialPort &p : listed) {
        if (p.Name == pref->mPortName)
            port = p.Name;
    }
    // Only the robot takes the fallback port: gPref still names the stored one, which
    // firstStoredPort() returns until a save replaces it.
    robot.setChosenPort(port);
}

QList<RobotsFile::Entry> RobotStore::load(const QString &path)
{
    // Set before the read can fail, so later changes still go to this path. With an empty path
    // write() does nothing and returns empty words.
    m_file = path;
    if (path.isEmpty())
        return {};
    QString error;
    const std::optional<RobotsFile::Contents> contents = RobotsFile::read(path, {m_first.name()}, &error);
    if (!contents) {
        // Refused whole, and moved out of the way of the next write, never cut to fit.
        QString why;
        const QString aside = RobotsFile::setAside(path, &why);
        // An empty name from setAside() means the move failed too, so the words then carry both
        // reasons.
        m_fileProblem = aside.isEmpty()
            ? UserText::translate("RobotFleet", "%1, so no robot was read from it, and it is left as it is (%2)")
                  .arg(error, why)
            : UserText::translate("RobotFleet", "%1, so no robot was read from it; it is kept as %2").arg(error, aside);
        std::fprintf(stderr, "quorvel: %s\n", qPrintable(m_fileProblem.english()));
        emit problemsChanged();
        return {};
    }
    // Must be set before the loop below, because problems() builds its lines from it.
    m_unreadable = contents->unreadable;
    for (const UserText &line : problems())
        std::fprintf(stderr, "quorvel: %s\n", qPrintable(line.english()));
    if (!m_unreadable.isEmpty())
        emit problemsChanged();
    return contents->robots;
}

// The setters run before the connects, so applying an entry does not write it straight back to the
// file. Call it once per robot: a second call without forget() would connect the lambdas again and
// write each change twice.
void RobotStore::give(RobotStation &robot, const RobotsFile::Entry &entry)
{
    robot.setName(entry.name);
    robot.setColour(entry.colour);
    robot.setModel(entry.model);
    robot.setChosenPort(entry.port);
    // An entry without a line borrows the first robot's. The next kept port or model change writes
    // that line out, and from then on the robot has its own.
    const LineSettings line = entry.line.value_or(firstStoredLine());
    robot.setLineSettings(line);
    m_storedLines.insert(&robot, line);
    connect(&robot, &RobotStation::modelChanged, this, [this, &robot] { keepChange(robot); });
    connect(&robot, &RobotStation::chosenPortChanged, this, [this, &robot] { keepChange(robot); });
}

// Needed before a robot goes away, since m_storedLines is keyed by its address. The robots file is
// not touched; remove() does that.
void RobotStore::forget(const RobotStation *robot)
{
    m_storedLines.remove(robot);
    disconnect(robot, nullptr, this, nullptr);
}

LineSettings RobotStore::firstStoredLine() const
{
    return Module1::gPref ? Module1::gPref->lineSettings() : m_first.lineSettings();
}

QString RobotStore::firstStoredPort() const
{
    return Module1::gPref ? Module1::gPref->mPortName : QString();
}

LineSettings RobotStore::storedLine(const RobotStation *robot) const
{
    return robot == &m_first ? firstStoredLine() : m_storedLines.value(robot, firstStoredLine());
}

// Port and model are the live ones but the line is the last saved one. So if the user edits the
// line without saving and then changes the port, the file gets the new port with the old line.
RobotsFile::Entry RobotStore::entryOf(const RobotStation &robot) const
{
    return {robot.name(), robot.colour(), robot.model(), robot.chosenPort(), storedLine(&robot)};
}

QString RobotStore::fileOf(const RobotStation *robot) const
{
    if (robot != &m_first)
        return m_file.isEmpty() ? AppFiles::robots(AppFiles::settingsFile()) : m_file;
    const TermPreferClass *pref = Module1::gPref.get();
    return pref && !pref->mFile.isEmpty() ? pref->mFile : QStringLiteral("the settings file");
}

UserText RobotStore::save(RobotStation &robot)
{
    if (&robot != &m_first) {
        RobotsFile::Entry entry = entryOf(robot);
        // Replaces the saved line that entryOf() put in: this is the one path that stores the live
        // line.
        entry.line = robot.lineSettings();
        const UserText error = keep(entry);
        // Updated only on success, so that a failed save leaves storedLine() agreeing with the
        // file.
        if (error.isEmpty())
            m_storedLines.insert(&robot, robot.lineSettings());
        return error;
    }
    TermPreferClass *pref = Module1::gPref.get();
    if (!pref)
        return {};
    // Saved values take effect in memory only once they are safely on disk; the port
    // record is written back as it was.
    TermPreferClass saved = *pref;
    saved.mPortName = robot.chosenPort();
    // The reverse of the mapping in loadFirst(). A stored value other than 0 or 1, which
    // loadFirst() skips, is replaced here by the robot's model.
    saved.mConnectType = robot.model() == RobotModel::Xero ? 0 : 1;
    saved.setLineSettings(robot.lineSettings());
    if (!saved.WriteData())
        return UserText(saved.writeError());
    *pref = saved;
    return {};
}

// The change callback edits the contents as read at that moment and returns words to refuse. Its
// answer passes through update() as plain English, so the original is held in `refused` to stay
// translatable for the caller.
UserText RobotStore::write(const std::function<UserText(RobotsFile::Contents &)> &change)
{
    if (m_file.isEmpty())
        return {};
    RobotsFile::Contents now;
    UserText refused;
    const QString error = RobotsFile::update(
        m_file, {m_first.name()},
        [&](RobotsFile::Contents &file) {
            refused = change(file);
            return refused.english();
        },
        &now);
    // If `refused` is empty here, the callback had no objection and the update itself failed.
    if (!error.isEmpty())
        return refused.isEmpty() ? UserText(error) : refused;
    // Another program may have edited the file since the last look. An unusable line that moved
    // from 4 to 5 counts as a difference; an earlier whole-file problem does too, and is cleared
    // now that an update has succeeded.
    bool same = m_fileProblem.isEmpty() && now.unreadable.size() == m_unreadable.size();
    for (int i = 0; same && i < now.unreadable.size(); ++i)
        same = now.unreadable[i].line == m_unreadable[i].line
            && now.unreadable[i].why.english() == m_unreadable[i].why.english();
    if (!same) {
        m_unreadable = now.unreadable;
        m_fileProblem = {};
        emit problemsChanged();
    }
    return {};
}

// Both checks run inside the callback, so they judge the file's present contents and not what
// load() once returned.
UserText RobotStore::add(const RobotsFile::Entry &entry)
{
    return write([&](RobotsFile::Contents &file) -> UserText {
        if (file.indexOf(entry.name) >= 0)
            return UserText::translate("RobotFleet",
                                       "the robots file already keeps a robot named \"%1\" (another Quorvel added it)")
                .arg(entry.name);
        if (file.robots.size() >= RobotsFile::MaxRobots)
            return UserText::translate("RobotFleet", "the robots file already keeps %1 robots")
                .arg(QString::number(RobotsFile::MaxRobots));
        file.robots << entry;
        return {};
    });
}

UserText RobotStore::remove(const QString &name)
{
    return write([&](RobotsFile::Contents &file) -> UserText {
        // A name that is not in the file counts as done.
        if (const int i = file.indexOf(name); i >= 0)
            file.robots.removeAt(i);
        return {};
    });
}

// Call it while the robot still has its old name, which is how its entry is found. An entry found
// changes only its name; a missing one is added whole from the robot.
UserText RobotStore::rename(const RobotStation &robot, const QString &name)
{
    RobotsFile::Entry entry = entryOf(robot);
    const QString from = entry.name;
    entry.name = name;
    return write([&](RobotsFile::Contents &file) -> UserText {
        if (file.indexOf(name) >= 0)
            return UserText::translate("RobotFleet", "the robots file already keeps a robot named \"%1\"").arg(name);
        if (const int i = file.indexOf(from); i >= 0)
            file.robots[i].name = name;
        else
            file.robots << entry;
        return {};
    });
}

// The station's own colour is not set here. The caller must do that too, or the next keepChange()
// writes the old colour back.
UserText RobotStore::recolour(const RobotStation &robot, const QString &colour)
{
    RobotsFile::Entry entry = entryOf(robot);
    entry.colour = colour;
    return write([&](RobotsFile::Contents &file) -> UserText {
        if (const int i = file.indexOf(entry.name); i >= 0)
            file.robots[i].colour = entry.colour;
        else
            file.robots << entry;
        return {};
    });
}

UserText RobotStore::keep(const RobotsFile::Entry &entry)
{
    return write([&](RobotsFile::Contents &file) -> UserText {
        if (const int i = file.indexOf(entry.name); i >= 0)
            file.robots[i] = entry;
        else
            file.robots << entry;
        return {};
    });
}

// Runs from a signal, with no caller to hand the error to, hence stderr and a notice. The robot
// keeps its new value even when the write fails.
void RobotStore::keepChange(const RobotStation &robot)
{
    if (const UserText error = keep(entryOf(robot)); !error.isEmpty()) {
        std::fprintf(stderr, "quorvel: robot \"%s\" is not kept: %s\n", qPrintable(robot.name()),
                     qPrintable(error.english()));
        UserNotices::post(UserNotices::Robots,
                          QCoreApplication::translate("RobotFleet",
                                                      "Robot \"%1\" as it is now will not be there at "
                                                      "the next start: %2. Make room on the disk or let "
                                                      "Quorvel write that folder, then change the robot "
                                                      "again to keep it.")
                              .arg(robot.name(), error.shown()));
    }
}

// A whole-file problem stands alone. Otherwise 13 unusable lines give 11 entries: ten in detail
// and one saying 3 more.
QList<UserText> RobotStore::problems() const
{
    if (!m_fileProblem.isEmpty())
        return {m_fileProblem};
    QList<UserText> lines;
    // A thousand lines past the limit are said in a few.
    constexpr int most = 10;
    for (const RobotsFile::Unreadable &u : m_unreadable.mid(0, most))
        lines << UserText::translate("RobotFleet", "%1, line %2, is kept as it is but not used: %3")
                     .arg(m_file, QString::number(u.line), u.why);
    if (m_unreadable.size() > most)
        lines << UserText::translate("RobotFleet", "%1: %2 more lines are kept as they are but not used")
                     .arg(m_file, QString::number(m_unreadable.size() - most));
    return lines;
}

QJsonArray RobotStore::unreadableLines() const
{
    QJsonArray list;
    if (!m_fileProblem.isEmpty())
        list.append(QJsonObject{{QLatin1String("why"), m_fileProblem.english()}});
    // Bounded, as a reply should be.
    constexpr int most = 100;
    for (const RobotsFile::Unreadable &u : m_unreadable.mid(0, most))
        list.append(QJsonObject{{QLatin1String("line"), u.line}, {QLatin1String("why"), u.why.english()}});
    // With 103 unusable lines, the last object carries the line number of the 101st and says "and
    // 3 more lines from here on".
    if (m_unreadable.size() > most)
        list.append(QJsonObject{
            {QLatin1String("line"), m_unreadable[most].line},
            {QLatin1String("why"), QStringLiteral("and %1 more lines from here on").arg(m_unreadable.size() - most)}});
    return list;
}
