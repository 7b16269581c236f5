/*
 * Starts the program on the terminal, with the arguments after the program name, and ends with
 * status 1 when memory runs out.
 */
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "console/out_of_memory.h"
#include "console/terminal.h"
#include "replace/driver.h"

int main(int argc, char** argv) {
    console::EndOutOfMemoryAsAFailure("swapwright");
    try {
        // Built inside the try block, since copying the arguments allocates too.
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        return replace::ProgramMain(arguments, console::MakeTerminalBackend, std::cerr);
    } catch (const std::bad_alloc&) {
        console::ReportOutOfMemory("swapwright");
        return 1;
    }
}
