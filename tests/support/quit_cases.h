#pragma once
// The ways a command-line run is cut short, for tests that check each one: F10 pressed at a
// terminal (exit 0) or a quit signal (exit 128 + its number).

#include <gtest/gtest.h>
#include <signal.h>

#include <ostream>
#include <string>

namespace testfiles {

struct QuitCase {
    const char* name;
    int signal;  // 0: none, F10 is pressed
    int status;
};
// Names the case in test listings (the default prints the object's bytes).
inline void PrintTo(const QuitCase& c, std::ostream* os) {
    *os << c.name;
}

inline auto QuitCases() {
    return ::testing::Values(QuitCase{"F10", 0, 0}, QuitCase{"Sigint", SIGINT, 128 + SIGINT},
                             QuitCase{"Sigterm", SIGTERM, 128 + SIGTERM},
                             QuitCase{"Sighup", SIGHUP, 128 + SIGHUP});
}

inline std::string QuitCaseName(const ::testing::TestParamInfo<QuitCase>& info) {
    return info.param.name;
}

}  // namespace testfiles
