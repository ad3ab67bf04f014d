#include "cli/command_line.hpp"

#include <iostream>

namespace zelk::cli {

int commandLine(int, char**) {
    std::cerr << "zelk: not yet\n";
    return 1;
}

}  // namespace zelk::cli
