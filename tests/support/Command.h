// Command: a shell command line run to its end, with its exit status and both output streams.
#pragma once

#include <string>

struct Command {
    // The exit status; -1 when the command could not be started or was ended by a signal.
    int status = -1;
    std::string out;
    std::string err;

    // Runs the line with /bin/sh; standard input is the test's own.
    static Command run(const std::string& line);
    // One argument quoted for the shell, whatever it holds.
    static std::string quoted(const std::string& argument);
};
