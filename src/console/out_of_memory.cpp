/*
 * Sets a terminate handler that tells running out of memory from other ends, reporting the first
 * and passing the rest to the handler it replaced. The name and that handler wait in globals,
 * since a terminate handler takes no arguments.
 */
#include "console/out_of_memory.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

namespace console {
namespace {

const char* theProgramName = "";
std::terminate_handler previousTerminate = nullptr;

// write may take only part of the bytes, so the loop goes on behind them; an error ends it
// silently.
void WriteAll(const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::write(STDERR_FILENO, bytes, size);
        if (wrote <= 0) return;
        bytes += wrote;
        size -= static_cast<size_t>(wrote);
    }
}

bool OutOfMemory(const std::exception_ptr& current) {
    if (!current) return true;
    // Only rethrowing shows the type of the held exception; classes derived from bad_alloc match
    // too.
    try {
        std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
        return false;
    }
}

[[noreturn]] void OnTerminate() {
    if (OutOfMemory(std::current_exception())) {
        ReportOutOfMemory(theProgramName);
        ::_exit(1);  // the streams may hold half a line; nothing more can be said of the run
    }
    if (previousTerminate != nullptr) previousTerminate();
    std::abort();
}

}  // namespace

void ReportOutOfMemory(const char* programName) {
    WriteAll(programName, std::strlen(programName));
    constexpr char kText[] = ": out of memory\n";
    WriteAll(kText, sizeof kText - 1);
}

void EndOutOfMemoryAsAFailure(const char* programName) {
    theProgramName = programName;
    previousTerminate = std::set_terminate(OnTerminate);
}

}  // namespace console
