// The zelk program: one run in the working directory.
#include "driver/run.hpp"

// zelk takes no arguments and reads no environment: everything comes from the
// control file in the working directory.
int main() {
    return zelk::runZelk(zelk::RunOptions{});
}
