#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

// Reads the far end of a pseudo-terminal on a thread of its own, blocked in poll(),
// and stamps each chunk with the moment it arrived there: when robots got their bytes,
// by their own clocks, whatever the test's thread was doing meanwhile. With a read
// size of 1 it reads byte by byte, as a robot's serial port hands its bytes over.
class StampedFarEnd
{
public:
    explicit StampedFarEnd(int fd, size_t readSize = 4096)
        : m_fd(fd)
        , m_readSize(std::max<size_t>(1, std::min<size_t>(readSize, 4096)))
    {
        if (::pipe(m_wake) != 0)
            m_wake[0] = m_wake[1] = -1;
        m_thread = std::thread([this] { loop(); });
    }
    ~StampedFarEnd()
    {
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], "x", 1);
        m_thread.join();
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }
    StampedFarEnd(const StampedFarEnd &) = delete;
    StampedFarEnd &operator=(const StampedFarEnd &) = delete;

    QByteArray bytes() const
    {
        std::lock_guard lock(m_mutex);
        return m_bytes;
    }
    // Nanoseconds on the monotonic clock at which the byte at `offset` arrived; -1 before it did.
    qint64 arrivalNs(qsizetype offset) const
    {
        std::lock_guard lock(m_mutex);
        for (const Chunk &c : m_chunks) {
            if (offset < c.end)
                return c.atNs;
        }
        return -1;
    }
    // Keeps the app's event loop turning until n bytes are in, or the time is up.
    bool waitFor(qsizetype n, int timeoutMs = 5000) const
    {
        QDeadlineTimer deadline(timeoutMs);
        while (bytes().size() < n && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return bytes().size() >= n;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_bytes.clear();
        m_chunks.clear();
    }

private:
    struct Chunk
    {
        qint64 atNs;
        qsizetype end; // one past its last byte
    };

    void loop()
    {
        char buf[4096];
        for (;;) {
            pollfd p[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0)
                continue;
            if (p[1].revents != 0)
                return;
            if (!(p[0].revents & POLLIN)) {
                // A closed far end (POLLHUP) stays ready: wait for the end without spinning.
                ::poll(&p[1], 1, 10);
                continue;
            }
            const ssize_t got = ::read(m_fd, buf, m_readSize);
            const qint64 at = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count();
            if (got <= 0)
                continue;
            std::lock_guard lock(m_mutex);
            m_bytes.append(buf, qsizetype(got));
            m_chunks.push_back({at, m_bytes.size()});
        }
    }

    const int m_fd;
    const size_t m_readSize;
    int m_wake[2] = {-1, -1};
    mutable std::mutex m_mutex;
    QByteArray m_bytes;
    std::vector<Chunk> m_chunks;
    std::thread m_thread;
};
