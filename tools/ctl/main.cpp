// quorvel-ctl [--socket PATH] [--robot NAME]... COMMAND: one command to a running Quorvel.
// Exit status: 0 done, 1 the app refused (its words on stderr), 2 usage, 3 no app.
#include "settings/ControlPath.h"
#include "tools/ctl/ControlClient.h"
#include "tools/ctl/Json.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// The helpers return these as int and main hands them on as the exit status, so the numbers are
// what a calling script sees.
enum Status { Done = 0, Refused = 1, Usage = 2, NotRunning = 3 };

// The longest wait for the reply to the command itself. The timeout message divides it by 1000, so
// keep it at whole seconds.
constexpr int ReplyTimeoutMs = 10000;
// Well inside the app's 500 ms lease, even on a busy machine.
constexpr int PingMs = 100;

// Goes to stdout for --help and to stderr after a usage error. The parsing in main does not read
// it, so a change to a command's arguments has to be made in both places.
const char usage[] = "Usage: quorvel-ctl [--socket PATH] [--robot NAME] COMMAND\n"
                     "Drives a running Quorvel through its control socket. A command is for the robot\n"
                     "NAME (--robot), or for the default robot (the first, unless default-robot chose\n"
                     "another); play takes --robot again for each robot\n"
                     "it plays on in step.\n\n"
                     "Commands:\n"
                     "  status             print the robot's state as JSON\n"
                     "  connect [PORT]     connect to PORT (a device, tcp://HOST:PORT or\n"
                     "                     rfc2217://HOST:PORT), or to the port chosen in the window\n"
                     "  disconnect         disconnect\n"
                     "  press BUTTON [MS]  hold BUTTON for MS milliseconds (1-60000); without MS,\n"
                     "                     until Ctrl+C, SIGTERM or the end of standard input (a\n"
                     "                     desktop shortcut has none: give it MS)\n"
                     "  release            end the robot's timed presses whose quorvel-ctl has\n"
                     "                     returned\n"
                     "  neutral            send NEUTRAL\n"
                     "  robot xero|zak     choose the robot model\n"
                     "  watch [--traffic]  print event lines until Ctrl+C (held, connection,\n"
                     "                     stopped, identify, renamed, removed, match); --traffic adds\n"
                     "                     what the robot sends and every state it is sent\n"                     "  play NAME [--loop N|forever] [--speed X] [--robot NAME]...\n"
                     "                     play the motion NAME (loop 1-999, speed 0.25-4); with\n"
                     "                     several --robot, on all of them in step\n"
                     "  stop               stop the playing motion\n"
                     "  record start [NAME]\n"
                     "                     record what the robot receives into the motion NAME\n"
                     "                     (without NAME, one named by the date and time)\n"
                     "  record stop        stop recording, keep the motion and print its name\n"
                     "  motions            print the motions as JSON\n"
                     "  remote             print a fresh pairing address for a phone (fails when\n"
                     "                     the remote is off)\n"
                     "  remote referee     print a fresh pairing address for the referee's phone,\n"
                     "                     which runs the match clock and drives no robot\n"
                     "  remote on [[ADDRESS:]PORT]\n"
                     "                     let phones drive: serve the phone page on ADDRESS:PORT\n"
                     "  remote off         end every phone's session and stop serving\n"
                     "  robots             print every robot's state as JSON\n"
                     "  robots add NAME [--port PORT] [--model xero|zak] [--baud RATE]\n"
                     "                     add a robot (not connected), with the first robot's\n"
                     "                     stored line settings (at RATE baud, with --baud)\n"
                     "  robots remove NAME remove a robot, releasing it first (not the first robot)\n"
                     "  stop-all           stop every motion and release every robot; presses are\n"
                     "                     refused until resume\n"
                     "  resume             take presses again after stop-all\n"
                     "  match              print the match clock as JSON\n"
                     "  match arm [--seconds N] [--rounds N] [--countdown N] [--between N]\n"
                     "            [--robot NAME]...\n"
                     "                     every robot in the match (all, without --robot) stands\n"
                     "                     still until the start; rounds of N s (default 120)\n"
                     "  match start|pause|resume|abort\n"
                     "                     count down and let them go, pause, go on, or stop all\n"
                     "  pads               print every gamepad plugged in or known, its robot and\n"
                     "                     profile, as JSON\n"
                     "  pads profile PAD NAME\n"
                     "                     choose profile NAME for PAD (a number or id from pads)\n"
                     "  line [--baud N] [--bits N] [--parity none|odd|even] [--stop 1|2]\n"
                     "       [--xon|--no-xon] [--cts|--no-cts] [--dtr|--no-dtr]\n"
                     "                     change the robot's line settings for its next connect\n"
                     "                     (the panel shows them; Save Setting keeps them) and\n"
                     "                     print them as JSON; without options, only print them\n"
                     "  default-robot NAME make NAME the robot a command without --robot is for\n\n"
                     "Buttons, by name or by index:\n"
                     "   0 triangle  △     4 up     ↑     8 r1    12 start  (small centre key, right)\n"
                     "   1 circle    ◯     5 down   ↓     9 r2    13 select (small centre key, left)\n"
                     "   2 cross     ×     6 right  →    10 l1\n"
                     "   3 square    □     7 left   ←    11 l2\n\n"
                     "Every command carries this computer's clock: one that reaches Quorvel more than\n"
                     "500 ms late is refused as stale.\n\n"
                     "Options:\n"
                     "  --socket PATH      the socket of a Quorvel started with --control PATH\n"
                     "  --robot NAME       the robot the command is for\n"
                     "  -h, --help         show this help\n"
                     "  -v, --version      show the version\n\n"
                     "Exit status: 0 done, 1 Quorvel refused, 2 usage, 3 Quorvel is not running.\n";

// Read end first, write end second. Both stay -1 until catchEndingSignals() has run, and poll()
// skips a negative descriptor, so waiting on the read end does no harm before that.
int signalPipe[2] = {-1, -1};

// The robot the command names, if any: its pings and its release name it too.
std::string namedRobot;

// Every request carries this computer's clock ("at"): one that waited on the way
// (a stalled app) is refused as stale instead of acting late.
std::string stamped(std::vector<Json::Field> fields)
{
    using namespace std::chrono;
    // The wall clock, in milliseconds since the epoch, because the receiver has to compare it with
    // its own; a steady clock's zero point would mean nothing to another process.
    const long long now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // The fields are a copy, so the caller's list stays as it was. With namedRobot "A", a ping
    // goes out as {"cmd":"ping","robot":"A","at":...}.
    if (!namedRobot.empty())
        fields.push_back({"robot", namedRobot});
    fields.push_back({"at", std::to_string(now), true});
    return Json::object(fields);
}

void onSignal(int)
{
    // Does nothing but write(), which is allowed inside a signal handler, unlike stdio or
    // allocation. The result can be ignored: if the pipe is full, it is readable already and the
    // waiting loop wakes anyway.
    const char c = 's';
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

// Ctrl+C, SIGTERM and a closed terminal end a hold by releasing it first.
void catchEndingSignals()
{
    // Non-blocking, so that the handler can't get stuck on a full pipe. If no pipe can be made, no
    // handler is installed either, and the signals keep their default effect of ending the
    // process.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(s, &action, nullptr);
}

int usageError(const char *what)
{
    // Returns the status so that a caller can print and leave in one statement.
    std::fprintf(stderr, "quorvel-ctl: %s\n\n%s", what, usage);
    return Usage;
}

// A number stays a number, so that the app checks it as one.
Json::Field argument(const char *key, const std::string &text)
{
    char *end = nullptr;
    errno = 0;
    // The number is written anew from its value, as JSON allows neither a plus sign nor leading
    // zeros: "+5" goes as 5 and "007" as 7. Text that is empty, has anything after the digits
    // ("5x") or lies outside the range of int is sent as a string just as typed, which is also how
    // a button's name gets through.
    const long value = std::strtol(text.c_str(), &end, 10);
    const bool number = !text.empty() && *end == '\0' && errno == 0 && value >= INT_MIN && value <= INT_MAX;
    return {key, number ? std::to_string(value) : text, number};
}

// Digits with at most one point between or around them, such as "0.5", ".5" or "2.".
bool isDecimal(const std::string &text)
{
    // Skips one leading sign. A digit is still required afterwards, so "-", "." and "" are
    // refused, as is a second point in "1.2.3".
    size_t i = text.size() > 0 && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            digits = true;
        else if (text[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digits;
}

// The same for a decimal number such as a speed. Anything else ("0x2", "1e0", "inf")
// goes as text, for the app to refuse in the user's own words.
Json::Field decimal(const char *key, const std::string &text)
{
    if (!isDecimal(text))
        return {key, text, false};
    // As JSON wants it ("+2" and ".5" are not JSON numbers); a longer one would come back
    // rounded in a refusal, unlike what the user wrote.
    std::string number = text[0] == '+' ? text.substr(1) : text;
    // The index of the first character after a minus sign. isDecimal() has ensured at least one
    // digit, so the string is not empty and the index is valid. "-.5" becomes "-0.5", with the
    // zero put in after the sign.
    const size_t digits = number[0] == '-' ? 1 : 0;
    if (number[digits] == '.')
        number.insert(digits, "0");
    // A point at the end needs digits after it in JSON, so "2." is sent as 2.
    if (number.back() == '.')
        number.pop_back();
    return {key, number, true};
}

// Only the bare word true counts. A missing member, or the string "true", which is read as kind
// String, is a refusal.
bool isOk(const std::map<std::string, Json::Member> &reply)
{
    const auto ok = reply.find("ok");
    return ok != reply.end() && ok->second.kind == Json::Member::True;
}

// The reply to the request just sent, as its line; Refused with the app's words
// when it is not ok.
int awaitReply(ControlClient &client, std::string &line)
{
    // Takes the first line to arrive as the reply, without comparing an id, so it has to be called
    // right after the request and before anything else is read. The line is left with the caller,
    // which may print it or read more members from it.
    switch (client.readLine(line, ReplyTimeoutMs)) {
    case ControlClient::Read::Line: break;
    case ControlClient::Read::TimedOut:
        std::fprintf(stderr, "quorvel-ctl: no reply from Quorvel within %d s\n", ReplyTimeoutMs / 1000);
        return Refused;
    default: std::fprintf(stderr, "quorvel-ctl: Quorvel closed the connection\n"); return Refused;
    }
    std::map<std::string, Json::Member> reply;
    const bool read = Json::readObject(line, reply);
    // A line that is not a whole JSON object counts as a refusal too. Its "error" member is used
    // if it was read before the parse failed; otherwise the raw line is shown, so that the user
    // sees something of what came.
    if (!read || !isOk(reply)) {
        const auto error = reply.find("error");
        const std::string words = error != reply.end() ? error->second.text : line;
        std::fprintf(stderr, "quorvel-ctl: %s\n", words.c_str());
        return Refused;
    }
    return Done;
}

// Keeps the lease until the user ends the command, then releases.
int holdUntilEnded(ControlClient &client)
{
    using Clock = std::chrono::steady_clock;
    // Whether standard input is still watched; cleared when the process was started without one.
    bool input = true;
    Clock::time_point nextPing = Clock::now() + std::chrono::milliseconds(PingMs);
    for (;;) {
        // Cut to whole milliseconds and negative when a ping is overdue, hence the floor of 0 in
        // the poll() call, where a negative timeout would mean waiting for ever. With 0.4 ms left
        // it polls with 0 and goes round again until the time has come.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextPing - Clock::now()).count();
        pollfd fds[3] = {{client.fd(), POLLIN, 0}, {signalPipe[0], POLLIN, 0}, {input ? 0 : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 3, int(std::max<long long>(0, wait)));
        // An interrupted poll() only goes round again: the handler has written to the pipe by
        // then, and the next poll() sees it. Any other failure leaves the loop, so that the
        // release is still sent.
        if (ready < 0 && errno != EINTR)
            break;
        // The byte is not read here, so a signal that came before this loop, while the press was
        // awaiting its reply, still ends the hold on the first pass.
        if (ready > 0 && fds[1].revents != 0)
            break;
        if (ready > 0 && (fds[2].revents & POLLNVAL))
            input = false; // no standard input at all: only a signal ends the hold
        else if (ready > 0 && fds[2].revents != 0) {
            char chunk[512];
            // What was typed is thrown away; it is read only to find the end of input. A result of
            // 0 or a real error ends the hold, while EINTR and EAGAIN just mean nothing to read
            // now.
            const ssize_t n = ::read(0, chunk, sizeof chunk);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                break;
        }
        // Ping replies are dropped as they arrive, otherwise the socket would stay readable and
        // poll() would return at once each time. When the connection is gone there is nobody left
        // to send a release to, so this returns directly.
        if (ready > 0 && fds[0].revents != 0 && !client.skipArrived()) {
            std::fprintf(stderr, "quorvel-ctl: Quorvel closed the connection; the hold has ended\n");
            return Refused;
        }
        // Tested after every wake-up and not only on a timeout, so a steady stream of input or
        // replies can't hold the pings back.
        if (Clock::now() >= nextPing) {
            if (!client.send(stamped({{"cmd", "ping"}}))) {
                std::fprintf(stderr, "quorvel-ctl: Quorvel closed the connection; the hold has ended\n");
                return Refused;
            }
            // Counted from now and not from the missed time: after a stall of 250 ms one ping goes
            // out and the next follows 100 ms later, with no burst to catch up.
            nextPing = Clock::now() + std::chrono::milliseconds(PingMs);
        }
    }
    // Reached by a signal, the end of input or a failed poll(). The id lets the loop below tell
    // this reply from those to earlier pings, which carry none in their requests.
    if (!client.send(stamped({{"cmd", "release"}, {"id", "end"}})))
        return Refused;
    // Replies to pings may come first.
    std::string line;
    // The 2000 ms apply to each line, not to the whole wait. A timeout or a closed connection ends
    // the loop, and the release then counts as not confirmed.
    while (client.readLine(line, 2000) == ControlClient::Read::Line) {
        std::map<std::string, Json::Member> reply;
        const bool read = Json::readObject(line, reply);
        const auto id = reply.find("id");
        if (read && id != reply.end() && id->second.kind == Json::Member::String && id->second.text == "end")
            return isOk(reply) ? Done : Refused;
    }
    return Refused;
}

// Copies lines to stdout as they come, without parsing them. It waits with no time limit, so only
// the signal pipe or the end of the connection gets it out.
int watch(ControlClient &client)
{
    std::string line;
    for (;;) {
        switch (client.readLine(line, -1, signalPipe[0])) {
        case ControlClient::Read::Line:
            // Written by length, so the line goes out whole whatever bytes it holds.
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
            // Into a pipe or a file stdout is buffered in blocks; without the flush a reader would
            // get the events late and in bunches.
            std::fflush(stdout);
            break;
        // A signal is the normal way to end a watch, so it gives status 0.
        case ControlClient::Read::Other: return Done;
        default: std::fprintf(stderr, "quorvel-ctl: Quorvel closed the connection\n"); return Refused;
        }
    }
}

} // namespace

// Works in a fixed order: options before the command, the command's own arguments, then
// connecting, sending and the reply. The arguments are checked in full before the socket is
// opened, so a usage error is reported whether or not the app runs and leaves no half-done request
// behind.
int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string socket = ControlPath::defaultPath();
    std::vector<std::string> robots;
    // Stops at the first word that doesn't start with a dash, or at a lone "-". Options after the
    // command stay in args for that command's own branch.
    while (!args.empty() && args.front().size() > 1 && args.front()[0] == '-') {
        const std::string option = args.front();
        args.erase(args.begin());
        if (option == "--help" || option == "-h") {
            std::fputs(usage, stdout);
            return Done;
        }
        if (option == "--version" || option == "-v") {
            std::puts("quorvel-ctl " QUORVEL_VERSION);
            return Done;
        }
        // Takes both "--socket PATH" and "--socket=PATH"; rfind with position 0 tests for the
        // prefix alone.
        if (option == "--socket" || option.rfind("--socket=", 0) == 0) {
            if (option == "--socket" && !args.empty()) {
                socket = args.front();
                args.erase(args.begin());
            } else {
                // "--socket=" is 9 characters long, so "--socket=/tmp/s" leaves "/tmp/s". Both
                // "--socket=" and a final "--socket" without a word after it give an empty path,
                // which is refused next.
                socket = option.size() > 9 ? option.substr(9) : std::string();
            }
            if (socket.empty())
                return usageError("--socket needs the path of a control socket");
        } else if (option == "--robot" || option.rfind("--robot=", 0) == 0) {
            std::string robot;
            if (option == "--robot" && !args.empty()) {
                robot = args.front();
                args.erase(args.begin());
            } else {
                // The same with the 8 characters of "--robot=".
                robot = option.size() > 8 ? option.substr(8) : std::string();
            }
            if (robot.empty())
                return usageError("--robot needs a robot's name");
            // Collected in the order given; whether more than one is allowed depends on the
            // command and is checked after its arguments.
            robots.push_back(robot);
        } else {
            return usageError(("unknown option " + option).c_str());
        }
    }
    if (args.empty())
        return usageError("no command");
    const std::string command = args.front();
    args.erase(args.begin());
    std::vector<Json::Field> request{{"cmd", command}};
    // Counts the words after the command, whose own name has been removed from args by now.
    const auto takes = [&](size_t least, size_t most) { return args.size() >= least && args.size() <= most; };
    const std::vector<std::string> bare{"status", "disconnect", "release",  "neutral",
                                        "stop",   "motions",    "stop-all", "resume"};
    // Each branch sets this and adds to the request only while it holds, testing it before it
    // reads args by index. A branch that gives up just leaves it false, and the one check at the
    // end reports it.
    bool fits = false;
    if (std::find(bare.begin(), bare.end(), command) != bare.end()) {
        fits = takes(0, 0);
    } else if (command == "watch") {
        fits = takes(0, 1) && (args.empty() || args[0] == "--traffic");
        // Sent as the JSON word true, not as a string, because the last member marks the value as
        // written as it is.
        if (fits && !args.empty())
            request.push_back({"traffic", "true", true});
    } else if (command == "connect") {
        fits = takes(0, 1);
        if (fits && !args.empty())
            request.push_back({"port", args[0]});
    } else if (command == "press") {
        // Without MS the request has no "ms", and the hold then lasts as long as this process
        // keeps it alive, in holdUntilEnded().
        fits = takes(1, 2);
        if (fits)
            request.push_back(argument("button", args[0]));
        if (fits && args.size() == 2)
            request.push_back(argument("ms", args[1]));
    } else if (command == "play") {
        fits = !args.empty();
        if (fits)
            request.push_back({"name", args[0]});
        // Options come in pairs of name and value. An option without its value, as in "play wave
        // --loop", makes i + 1 equal to the size and fails before the value is read. A --robot
        // here joins the same list as one given before the command.
        for (size_t i = 1; fits && i < args.size(); i += 2) {
            fits = i + 1 < args.size();
            if (fits && args[i] == "--loop")
                request.push_back(argument("loop", args[i + 1]));
            else if (fits && args[i] == "--speed")
                request.push_back(decimal("speed", args[i + 1]));
            else if (fits && args[i] == "--robot" && !args[i + 1].empty())
                robots.push_back(args[i + 1]);
            else
                fits = false;
        }
    } else if (command == "match") {
        static const std::vector<std::string> actions{"arm", "start", "pause", "resume", "abort"};
        // No argument at all is allowed too and asks for the clock alone.
        fits = args.empty() || std::find(actions.begin(), actions.end(), args[0]) != actions.end();
        if (fits && !args.empty())
            request.push_back({"action", args[0]});
        // Only an arm takes the match's settings.
        for (size_t i = 1; fits && i < args.size(); i += 2) {
            // A lone "match start" never enters this loop, while "match start --rounds 2" enters
            // it and is refused.
            fits = args[0] == "arm" && i + 1 < args.size();
            // The request's key is the option without its two dashes: "--seconds 90" is sent as
            // "seconds":90.
            if (fits && (args[i] == "--seconds" || args[i] == "--rounds" || args[i] == "--countdown"
                         || args[i] == "--between"))
                request.push_back(argument(args[i].c_str() + 2, args[i + 1]));
            else if (fits && args[i] == "--robot" && !args[i + 1].empty())
                robots.push_back(args[i + 1]);
            else
                fits = false;
        }
    } else if (command == "record") {
        // The count is tested first in both halves, so args[0] is not read from an empty list.
        fits = (takes(1, 2) && args[0] == "start") || (args.size() == 1 && args[0] == "stop");
        if (fits)
            request.push_back({"action", args[0]});
        if (fits && args.size() == 2)
            request.push_back({"name", args[1]});
    } else if (command == "remote") {
        // Of the three words only "on" may have another after it, the address to serve on.
        fits = takes(0, 2)
            && (args.empty() || (args[0] == "on") || (args[0] == "off" && args.size() == 1)
                || (args[0] == "referee" && args.size() == 1));
        // A flag of its own and not a "state", which is only sent for on and off.
        if (fits && !args.empty() && args[0] == "referee")
            request.push_back({"referee", "true", true});
        else if (fits && !args.empty())
            request.push_back({"state", args[0]});
        if (fits && args.size() == 2)
            request.push_back({"listen", args[1]});
    } else if (command == "robots") {
        fits = args.empty() || (args[0] == "remove" && args.size() == 2) || (args[0] == "add" && args.size() >= 2);
        // The request is replaced, not extended, since the socket's command has another name than
        // the one typed. The robot to remove goes in as a field here and not through namedRobot.
        if (fits && !args.empty() && args[0] == "remove")
            request = {{"cmd", "remove-robot"}, {"robot", args[1]}};
        if (fits && !args.empty() && args[0] == "add") {
            // Starts afresh in the same way: "robots add B --baud 9600" becomes cmd "add-robot",
            // name "B" and baud 9600.
            request = {{"cmd", "add-robot"}, {"name", args[1]}};
            for (size_t i = 2; fits && i < args.size(); i += 2) {
                fits = i + 1 < args.size();
                if (fits && args[i] == "--port")
                    request.push_back({"port", args[i + 1]});
                else if (fits && args[i] == "--model")
                    request.push_back({"model", args[i + 1]});
                else if (fits && args[i] == "--baud")
                    request.push_back(argument("baud", args[i + 1]));
                else
                    fits = false;
            }
        }
    } else if (command == "pads") {
        fits = args.empty() || (args[0] == "profile" && args.size() == 3);
        // Sent as the command "profile". PAD goes through argument(), so a number is sent as a
        // number and an id as text.
        if (fits && !args.empty())
            request = {{"cmd", "profile"}, argument("pad", args[1]), {"name", args[2]}};
    } else if (command == "line") {
        fits = true;
        static const std::vector<std::string> valued{"--baud", "--bits", "--parity", "--stop"};
        // Moves one word at a time, as some options take a value and others are switches; an
        // option with a value skips the extra word itself.
        for (size_t i = 0; fits && i < args.size(); ++i) {
            const std::string &option = args[i];
            if (std::find(valued.begin(), valued.end(), option) != valued.end()) {
                fits = i + 1 < args.size();
                if (fits && option == "--parity")
                    request.push_back({"parity", args[i + 1]});
                else if (fits)
                    request.push_back(argument(option.c_str() + 2, args[i + 1]));
                ++i;
            } else if (option == "--xon" || option == "--cts" || option == "--dtr") {
                request.push_back({option.c_str() + 2, "true", true});
            } else if (option == "--no-xon" || option == "--no-cts" || option == "--no-dtr") {
                // Skips the 5 characters of "--no-", so "--no-xon" sets the same key as "--xon",
                // to false.
                request.push_back({option.c_str() + 5, "false", true});
            } else {
                fits = false;
            }
        }
    } else if (command == "default-robot") {
        // The robot is this command's argument and goes in as the "robot" field directly. A
        // --robot as well would name it twice, hence the usage error.
        fits = takes(1, 1) && !args[0].empty();
        if (fits && robots.empty())
            request.push_back({"robot", args[0]});
        else if (fits)
            return usageError("default-robot takes the robot as NAME, not --robot");
    } else if (command == "robot") {
        // This is the command that chooses the model, not the --robot option; which robot it is
        // for still comes from that option.
        fits = takes(1, 1);
        if (fits)
            request.push_back({"model", args[0]});
    } else {
        return usageError(("unknown command " + command).c_str());
    }
    // Must come before the request is used: a branch that failed may have left it half filled.
    if (!fits)
        return usageError(("wrong arguments for " + command).c_str());
    // Counts robots from before the command as well as those among its arguments, which is why it
    // can't be done in the option loop.
    if (robots.size() > 1 && command != "play" && command != "match")
        return usageError(("--robot names one robot for " + command).c_str());
    // The robots' own commands name theirs in their arguments; a match names its players.
    if (robots.size() > 1 || (command == "match" && !robots.empty()))
        request.push_back({"robots", Json::stringArray(robots), true});
    else if (!robots.empty() && command != "robots" && command != "default-robot")
        namedRobot = robots.front();

    // Lives until main returns, so the press, its pings and the release all travel over the same
    // connection.
    ControlClient client;
    if (!client.connectTo(socket)) {
        // Kept at once, because the calls that follow may change errno before it is looked at.
        const int error = errno;
        // A problem with the socket's folder is reported first, ahead of the general message that
        // nothing is running.
        const std::string folder = ControlPath::folderProblem(socket);
        if (!folder.empty())
            std::fprintf(stderr, "quorvel-ctl: %s\n", folder.c_str());
        else if (error == ENOENT || error == ECONNREFUSED)
            std::fprintf(stderr, "Quorvel is not running: no control socket at %s\n", socket.c_str());
        else
            std::fprintf(stderr, "quorvel-ctl: cannot reach the control socket at %s: %s\n", socket.c_str(),
                         std::strerror(error));
        return NotRunning;
    }
    // A press without MS: args holds the button alone.
    const bool holds = command == "press" && args.size() == 1;
    // Installed before the request is sent. Otherwise a Ctrl+C between the press and the hold loop
    // would end the process on the spot, without the release being sent. Other commands keep the
    // default, so Ctrl+C ends them at once.
    if (holds || command == "watch")
        catchEndingSignals();
    if (!client.send(stamped(request))) {
        std::fprintf(stderr, "quorvel-ctl: Quorvel closed the connection\n");
        return Refused;
    }
    std::string reply;
    // A refusal, a timeout and a closed connection all come back here as a status with the message
    // already printed.
    if (const int status = awaitReply(client, reply); status != Done) {
        // After a timeout the press may have been taken although no reply came, so a release is
        // sent in any case. Its result is not looked at, since the command has failed already.
        if (holds)
            client.send(stamped({{"cmd", "release"}}));
        return status;
    }
    // The reply is printed as received, not rebuilt. For match and line that holds with arguments
    // too, while robots and pads print only in their bare form.
    if (command == "status" || command == "motions" || command == "match" || command == "line"
        || ((command == "robots" || command == "pads") && args.empty()))
        std::printf("%s\n", reply.c_str());
    if (command == "record" && args[0] == "stop") {
        std::map<std::string, Json::Member> fields;
        Json::readObject(reply, fields);
        // Indexing the map creates a missing member with empty text, so a reply without "name"
        // prints an empty line.
        std::printf("%s\n", fields["name"].text.c_str());
    }
    if (command == "remote") {
        std::map<std::string, Json::Member> fields;
        Json::readObject(reply, fields);
        // These two forms ask for an address, which goes to stdout alone so that a script can
        // capture it; the note for on and off goes to stderr.
        if (args.empty() || args[0] == "referee")
            std::printf("%s\n", fields["pairing"].text.c_str());
        // "on" where it already serves changed nothing: the user should know.
        else if (const auto note = fields.find("note"); note != fields.end())
            std::fprintf(stderr, "quorvel-ctl: %s\n", note->second.text.c_str());
    }
    // Only after the app has accepted the press. A press with MS doesn't come here and returns as
    // soon as it is acknowledged.
    if (holds)
        return holdUntilEnded(client);
    // The reply to the request has been read by awaitReply() and is not printed, so the output
    // starts with the lines that follow it.
    if (command == "watch")
        return watch(client);
    return Done;
}
