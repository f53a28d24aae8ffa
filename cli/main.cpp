// quorlanec: renders one template file with JSON or YAML data.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "driver.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args;
    try {
        for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    } catch (const std::exception& e) {
        // The streams may be no better off than the allocator; stdio needs no memory here.
        std::fprintf(stderr, "quorlanec: %s\n", e.what());
        return 1;
    } catch (...) {
        std::fputs("quorlanec: unknown failure\n", stderr);
        return 1;
    }
    return quorlane_cli::run(args, std::cout, std::cerr);
}
