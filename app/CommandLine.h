#pragma once

#include <optional>

class QCommandLineParser;

namespace CommandLine {

// The exit status of a command line that is wrong (an unknown option, a missing or
// unusable value, a stray argument), as for the other programs of the package.
constexpr int UsageError = 2;

// The app's options, its --help and --version.
void describe(QCommandLineParser &parser);

// Answers --help, --help-all and --version, and refuses what is not an option of
// the app or of Qt, a --port path that could not be stored, and a start with no
// display, all without a display: the exit status, or nothing when the command
// line asks for the window.
std::optional<int> answerWithoutWindow(int argc, char **argv);

} // namespace CommandLine
