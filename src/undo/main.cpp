/*
 * Runs RESTORA and turns a memory failure that reaches the top into exit status 1.
 */
#include <new>

#include "console/out_of_memory.h"
#include "undo/restora.h"

int main(int argc, char** argv) {
    console::EndOutOfMemoryAsAFailure("restora");
    try {
        return undo::RestoraMain(argc, argv);
    } catch (const std::bad_alloc&) {
        console::ReportOutOfMemory("restora");
        return 1;
    }
}
