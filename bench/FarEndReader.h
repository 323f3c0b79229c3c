#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <poll.h>
#include <unistd.h>

using BenchClock = std::chrono::steady_clock;

// Reads everything that reaches the far end of a pseudo-terminal, on a thread
// blocked in poll(), and tells when a byte count is reached.
class FarEndReader
{
public:
    explicit FarEndReader(int fd)
        : m_fd(fd)
    {
        if (pipe(m_wake) != 0)
            std::abort();
        m_thread = std::thread([this] { loop(); });
    }

    ~FarEndReader()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        // Wakes the poll.
        [[maybe_unused]] const ssize_t ignored = ::write(m_wake[1], "x", 1);
        m_thread.join();
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }

    // Announced before the bytes are sent, so their arrival is stamped.
    void expect(long long bytes)
    {
        std::lock_guard lock(m_mutex);
        m_expected += bytes;
    }

    // True once every expected byte has arrived.
    bool reached()
    {
        std::lock_guard lock(m_mutex);
        return m_total >= m_expected;
    }

    // Every byte read so far: more than expected means the app sent what it should not.
    long long total()
    {
        std::lock_guard lock(m_mutex);
        return m_total;
    }

    // The moment the last expected byte was read.
    BenchClock::time_point wait()
    {
        std::unique_lock lock(m_mutex);
        if (!m_cv.wait_for(lock, std::chrono::seconds(5), [&] { return m_total >= m_expected; })) {
            std::fprintf(stderr, "the far end got %lld of %lld bytes\n", m_total, m_expected);
            std::exit(1);
        }
        return m_reachedAt;
    }

private:
    void loop()
    {
        char buf[256];
        for (;;) {
            pollfd p[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (::poll(p, 2, -1) <= 0)
                continue;
            if (p[0].revents & POLLIN) {
                const ssize_t got = ::read(m_fd, buf, sizeof buf);
                const BenchClock::time_point now = BenchClock::now();
                if (got > 0) {
                    std::lock_guard lock(m_mutex);
                    const bool before = m_total < m_expected;
                    m_total += got;
                    if (before && m_total >= m_expected) {
                        m_reachedAt = now;
                        m_cv.notify_all();
                    }
                }
            }
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
        }
    }

    const int m_fd;
    int m_wake[2] = {-1, -1};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    long long m_total = 0;
    long long m_expected = 0;
    BenchClock::time_point m_reachedAt;
    bool m_stop = false;
    std::thread m_thread;
};
