#include <iostream>
#include <string>
#include <vector>

#include "console/terminal.h"
#include "replace/driver.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return replace::ProgramMain(arguments, console::MakeTerminalBackend, std::cerr);
}
