#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// Reads text lines ended by LF, CR LF or CR from a device of any size, a chunk at a time.
// A line keeps at most maxLineBytes bytes in memory; the rest of a longer line is dropped,
// so junk files cost bounded memory however they are shaped.
class BoundedLineReader
{
public:
    static constexpr qsizetype kChunkSize = 16 * 1024;
    static constexpr qsizetype kMaxLineBytes = 64 * 1024;

    explicit BoundedLineReader(QIODevice &device, qsizetype chunkSize = kChunkSize,
                               qsizetype maxLineBytes = kMaxLineBytes);

    // The next line without its line end, decoded as UTF-8; empty once the device is exhausted.
    QString readLine();
    QByteArray readLineBytes();

    // True when no byte is left. A CR LF pair is consumed whole, so a file that ends with
    // one is at its end right after its last line.
    bool atEnd();

private:
    bool fill();

    QIODevice &m_device;
    const qsizetype m_chunkSize;
    const qsizetype m_maxLineBytes;
    QByteArray m_chunk;
    qsizetype m_pos = 0;
    bool m_exhausted = false;
};
