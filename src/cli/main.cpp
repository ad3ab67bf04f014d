#include <cstring>
#include <iostream>

#include "driver/run.hpp"
#include "numeric/lapack_library.hpp"

// zelk reads no environment: everything comes from the control file in the working
// directory. The one argument it knows, --version, names the program and the LAPACK
// it runs with (the figures are reproducible with the same library).
int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "zelk\nLAPACK: " << zelk::lapackLibrary().describe() << '\n';
        return 0;
    }
    return zelk::runZelk(zelk::RunOptions{});
}
