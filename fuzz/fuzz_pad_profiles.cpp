// Feeds arbitrary bytes to the pad profiles file's reader. Besides crashes and
// sanitizer reports it checks that nothing is lost: every line that holds anything is
// a profile, a binding, a use or a line kept; writing what was read and reading that
// gives back the same profiles and uses, and writing it again the same bytes.

#include "input/ProfilesFile.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const ProfilesFile::Contents read = ProfilesFile::parse(bytes);
    if (read.profiles.size() > ProfilesFile::MaxProfiles || read.uses.size() > ProfilesFile::MaxUses
        || read.unreadable.size() > read.kept.size())
        std::abort();
    QList<QByteArray> lines = bytes.split('\n');
    const bool cut = !lines.last().isEmpty();
    if (!cut)
        lines.removeLast();
    qsizetype holding = 0;
    for (qsizetype i = 0; i < lines.size(); ++i)
        holding += !QString::fromUtf8(lines[i]).trimmed().isEmpty() || lines[i].contains('\t') || (cut && i == lines.size() - 1);
    qsizetype used = read.kept.size() + read.profiles.size() + read.uses.size();
    for (const PadProfile &p : read.profiles)
        used += qsizetype(p.bindings.size());
    if (used != holding)
        std::abort();
    const QByteArray written = ProfilesFile::compose(read);
    const ProfilesFile::Contents again = ProfilesFile::parse(written);
    if (!(again.profiles == read.profiles) || !(again.uses == read.uses))
        std::abort();
    if (ProfilesFile::compose(again) != written)
        std::abort();
    return 0;
}
