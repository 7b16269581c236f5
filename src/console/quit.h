#pragma once
// The quit of every program (F10, or a quit signal, which the console takes in as F10): the
// programs' F10 handlers throw it at a polling point, and whatever must end the work it cut
// short (the record pass, a restore) catches it by this name, so that any other exception is
// a failure. Not a std::exception, so that no handler written for failures takes it.

namespace console {

struct Quit {};

}  // namespace console
