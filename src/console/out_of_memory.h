#pragma once
// Memory that runs out before or outside what a program can report: it ends as a failure
// (exit status 1) with "NAME: out of memory" on standard error, never with the runtime's
// abort (status 134).

namespace console {

// Writes "NAME: out of memory" to standard error without taking any memory.
void ReportOutOfMemory(const char* programName);

// From the start of main: a std::terminate with no exception, which is what the runtime does
// when it cannot make an exception for want of memory, or with a std::bad_alloc, ends the
// program with the report and status 1; any other terminate goes on as before. programName
// must live for the whole run.
void EndOutOfMemoryAsAFailure(const char* programName);

}  // namespace console
