/*
 * Splits a device's bytes into lines while holding one chunk and one line. m_pos walks through
 * m_chunk, and fill() is called only once the chunk is used up, because it discards the old one.
 * The first empty or failed read sets m_exhausted for good.
 */
#include "settings/BoundedLineReader.h"

#include <QIODevice>

#include <algorithm>

// A chunk size of 0 would make the first read look like the end, so it is raised to 1.
BoundedLineReader::BoundedLineReader(QIODevice &device, qsizetype chunkSize, qsizetype maxLineBytes)
    : m_device(device)
    , m_chunkSize(std::max<qsizetype>(chunkSize, 1))
    , m_maxLineBytes(std::max<qsizetype>(maxLineBytes, 0))
{
}

bool BoundedLineReader::fill()
{
    m_chunk.clear();
    m_pos = 0;
    if (m_exhausted)
        return false;
    m_chunk.resize(m_chunkSize);
    const qint64 n = m_device.read(m_chunk.data(), m_chunkSize);
    if (n <= 0) {
        // A read error ends the file like its end does: the settings store never reports failures.
        m_exhausted = true;
        m_chunk.clear();
        return false;
    }
    m_chunk.resize(n);
    return true;
}

bool BoundedLineReader::atEnd()
{
    return m_pos >= m_chunk.size() && !fill();
}

QByteArray BoundedLineReader::readLineBytes()
{
    QByteArray line;
    for (;;) {
        if (m_pos >= m_chunk.size() && !fill())
            return line;
        const char *begin = m_chunk.constData() + m_pos;
        const char *end = m_chunk.constData() + m_chunk.size();
        const char *stop = std::find_if(begin, end, [](char c) { return c == '\n' || c == '\r'; });
        const qsizetype room = m_maxLineBytes - line.size();
        // With a limit of 8, a line of 10 bytes keeps its first 8; m_pos still passes all 10, so
        // the tail never becomes a line of its own.
        line.append(begin, std::min<qsizetype>(stop - begin, room));
        m_pos += stop - begin;
        if (stop == end)
            continue;
        ++m_pos;
        if (*stop == '\r') {
            // The LF of a CR LF pair may open the next chunk.
            if (m_pos >= m_chunk.size())
                fill();
            if (m_pos < m_chunk.size() && m_chunk.at(m_pos) == '\n')
                ++m_pos;
        }
        return line;
    }
}

QString BoundedLineReader::readLine()
{
    return QString::fromUtf8(readLineBytes());
}
