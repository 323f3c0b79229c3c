#pragma once

#include <string>

// One connection to the app's control socket: request lines out, reply and event
// lines in. Reads also watch a second descriptor (a signal's pipe, standard input)
// so that waiting never keeps the user from ending the command.
class ControlClient
{
public:
    enum class Read { Line, Closed, Other, TimedOut };

    ControlClient() = default;
    ~ControlClient();
    ControlClient(const ControlClient &) = delete;
    ControlClient &operator=(const ControlClient &) = delete;

    // False with errno set when nothing listens at the path.
    bool connectTo(const std::string &path);
    // One request line, given without its newline.
    bool send(const std::string &line);
    // The next line into `line`; Other when `otherFd` became readable (or hung up)
    // first, TimedOut after timeoutMs (-1 waits for ever).
    Read readLine(std::string &line, int timeoutMs, int otherFd = -1);
    int fd() const { return m_fd; }
    // Takes in what has arrived and keeps only the last partial line; false once
    // the app has closed the connection.
    bool skipArrived();

private:
    int m_fd = -1;
    std::string m_buffer;
};
