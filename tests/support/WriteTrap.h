#pragma once

#include <QString>

#include <sys/types.h>

// Kills a child of this process with SIGKILL at the worst moment for its last word:
// the instant one of its writes to `path` (a robot's device) has returned, before it
// does anything else. The child's main thread is traced (ptrace) from attach() on;
// call attach() while the child waits, then let it go on.
class WriteTrap
{
public:
    explicit WriteTrap(pid_t pid);
    ~WriteTrap();
    WriteTrap(const WriteTrap &) = delete;
    WriteTrap &operator=(const WriteTrap &) = delete;

    // Stops the child's main thread under tracing; false when it cannot be traced.
    bool attach();
    // Lets it run until its nth write of bytes to `path` has returned (counting from
    // 1), and kills it there. False when it ended first or waitMs passed; why() says.
    bool killAfterWrite(const QString &path, int nth, int waitMs);
    QString why() const { return m_why; }

private:
    pid_t m_pid;
    bool m_attached = false;
    QString m_why;
};
