// Feeds arbitrary bytes to the settings reader. Besides crashes and sanitizer reports it
// checks the line splitting against a plain whole-buffer splitter, read in tiny chunks so
// that every line end lands on a chunk boundary somewhere.

#include "settings/BoundedLineReader.h"
#include "settings/TermPreferClass.h"

#include <QBuffer>
#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdlib>

namespace {

// What the reader must return: the lines split at LF, CR LF and CR, each cut to maxLine bytes.
QList<QByteArray> referenceLines(const QByteArray &data, qsizetype maxLine)
{
    QList<QByteArray> lines;
    qsizetype i = 0;
    while (i < data.size()) {
        qsizetype end = i;
        while (end < data.size() && data[end] != '\n' && data[end] != '\r')
            ++end;
        lines.append(data.mid(i, std::min(end - i, maxLine)));
        if (end < data.size() && data[end] == '\r' && end + 1 < data.size() && data[end + 1] == '\n')
            ++end;
        i = end + 1;
    }
    return lines;
}

void checkLines(const QByteArray &data, qsizetype chunk, qsizetype maxLine)
{
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    BoundedLineReader reader(buffer, chunk, maxLine);
    QList<QByteArray> got;
    while (!reader.atEnd()) {
        got.append(reader.readLineBytes());
        if (got.last().size() > maxLine)
            std::abort();
    }
    if (got != referenceLines(data, maxLine) || !reader.readLineBytes().isEmpty())
        std::abort();
}

TermPreferClass &fileless()
{
    // A Preferences folder below a regular file can never be made, so mFile stays empty
    // and nothing touches the disk.
    static TermPreferClass pref = [] {
        TermPreferClass::setPreferencesFolderForTesting(QStringLiteral("/dev/null/quorvel-fuzz"));
        TermPreferClass p(QStringLiteral("Quorvel_DovoDed"), QString());
        if (!p.mFile.isEmpty())
            std::abort();
        return p;
    }();
    return pref;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    TermPreferClass pref = fileless();
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    pref.ReadFrom(buffer);

    const qsizetype chunk = size > 0 ? 1 + data[0] % 7 : 1;
    const qsizetype maxLine = size > 1 ? data[1] % 11 : 3;
    checkLines(bytes, chunk, maxLine);
    checkLines(bytes, BoundedLineReader::kChunkSize, BoundedLineReader::kMaxLineBytes);
    return 0;
}
