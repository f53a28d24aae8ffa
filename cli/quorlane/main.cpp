// quorlane: renders, batches, archives and checks templates from the command line.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tool.hpp"

// Declared here because POSIX defines environ but does not require unistd.h to declare it.
extern char** environ;

int main(int argc, char** argv) {
    quorlane_tool::Process process;
    std::vector<std::string> args;
    // Copying the arguments and environment can throw, such as on running out of memory, before
    // run() and its own error handling take over. Such failures are caught here.
    try {
        for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
        // environ is checked for null as well as for its terminating null entry.
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
            process.environment.emplace_back(*entry);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorlane: %s\n", e.what());
        return quorlane_tool::statusFailure;
    } catch (...) {
        std::fputs("quorlane: unknown failure\n", stderr);
        return quorlane_tool::statusFailure;
    }
    process.in = &std::cin;
    process.out = &std::cout;
    process.err = &std::cerr;
    // Records whether standard error is a terminal; isatty returns 1 only for a terminal.
    process.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
    return quorlane_tool::run(args, process);
}
