#pragma once
// Where another process (or a thread of this one) waits, as /proc tells it: a test that must
// act while a program is blocked in a system call (a write nobody reads, an open that waits
// for a writer) waits for that state itself instead of sleeping for a while and hoping.

#include <sys/types.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace testsupport {

struct ThreadState {
    bool ended = false;    // gone, or a zombie
    bool asleep = false;   // waiting in the kernel, not running
    long systemCall = -1;  // the system call it is in (SYS_write, say), or -1
    std::string callLine;  // the whole of /proc/ID/syscall: the call and its arguments
    std::string waitsIn;   // the kernel function it waits in (/proc/ID/wchan)
};
// id is a process's or a thread's id (gettid()).
ThreadState StateOf(pid_t id);

// Waits until id is asleep in one of the system calls, at two looks in a row in the same
// call with the same arguments: blocked there, not passing through. False when it ends
// first, or after a minute (a guard against a hang, far beyond any slow machine).
bool WaitUntilAsleepIn(pid_t id, std::initializer_list<long> systemCalls);

// Waits until id waits for input (asleep in poll or select): a screen program that has drawn
// its screen and takes the next key. A key sent while it still draws may be forgotten by
// design, so a test sends one only then. False as for WaitUntilAsleepIn.
bool WaitUntilWaitingForInput(pid_t id);

// The processes whose parent is id, as /proc tells them.
std::vector<pid_t> ChildrenOf(pid_t id);

}  // namespace testsupport
