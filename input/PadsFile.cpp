/*
 * Stores bindings as lines of robot, tab, key. read skips lines that fail its checks and gives an
 * empty list when the file cannot be opened; write replaces the whole file.
 */
#include "input/PadsFile.h"

#include "input/PadKey.h"
#include "robot/RobotsFile.h"

#include <QFile>
#include <QSaveFile>
#include <QSet>

namespace PadsFile {

QList<Binding> read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A file grown past any real desk is read only as far as the limit.
    const QByteArray bytes = file.read(MaxFileBytes);
    QList<Binding> bindings;
    QSet<QString> keys;
    for (const QByteArray &raw : bytes.split('\n')) {
        if (bindings.size() >= MaxBindings)
            break;
        const QString line = QString::fromUtf8(raw.endsWith('\r') ? raw.chopped(1) : raw);
        // The first tab alone splits, as the key has tabs of its own: "arm\tserial\t123" gives
        // "arm" and "serial\t123".
        const qsizetype tab = line.indexOf(u'\t');
        if (tab < 0)
            continue;
        Binding b{line.left(tab), line.mid(tab + 1)};
        // Of two lines with the same key, the first wins.
        if (!RobotsFile::nameProblem(b.robot).isEmpty() || !PadKey::isKey(b.key) || keys.contains(b.key))
            continue;
        keys.insert(b.key);
        bindings << b;
    }
    return bindings;
}

bool write(const QString &path, const QList<Binding> &bindings)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const Binding &b : bindings)
        file.write((b.robot + u'\t' + b.key + u'\n').toUtf8());
    // The old file stays until commit succeeds, and a failed write above makes commit return
    // false.
    return file.commit();
}

} // namespace PadsFile
