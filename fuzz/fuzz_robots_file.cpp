// Feeds arbitrary bytes to the robots file's reader. Besides crashes and sanitizer
// reports it checks that nothing is lost: every line is a robot, a robot's line
// settings or a line kept and said, and writing what was read, then reading that,
// gives back the same file.

#include "robot/RobotsFile.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList taken{QStringLiteral("1")};
    const RobotsFile::Contents read = RobotsFile::parse(bytes, taken);
    if (read.robots.size() > RobotsFile::MaxRobots || read.kept.size() != read.unreadable.size())
        std::abort();
    // Every line that holds anything is accounted for.
    QList<QByteArray> lines = bytes.split('\n');
    const bool cut = !lines.last().isEmpty();
    if (!cut)
        lines.removeLast();
    qsizetype holding = 0;
    for (qsizetype i = 0; i < lines.size(); ++i)
        holding += !(lines[i] == "" || lines[i] == "\r") || (cut && i == lines.size() - 1);
    qsizetype used = read.kept.size() + read.robots.size();
    for (const RobotsFile::Entry &e : read.robots) {
        used += e.line.has_value();
        if (!RobotsFile::nameProblem(e.name).isEmpty() || !RobotsFile::isColour(e.colour))
            std::abort();
    }
    if (used != holding)
        std::abort();
    for (const RobotsFile::Unreadable &u : read.unreadable) {
        if (u.line < 1 || u.line > lines.size() || u.why.isEmpty())
            std::abort();
    }
    const QByteArray written = RobotsFile::compose(read);
    const RobotsFile::Contents again = RobotsFile::parse(written, taken);
    if (RobotsFile::compose(again) != written || again.robots.size() != read.robots.size() || again.kept != read.kept)
        std::abort();
    return 0;
}
