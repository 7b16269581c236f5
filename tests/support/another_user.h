#pragma once
// An action run as another user than the suite's: in a child process that has given up root
// for the user nobody, so that files root may read are closed to it, as another user's files
// are to a user sharing a folder with them. Its text comes back to the test.

#include <functional>
#include <optional>
#include <string>

namespace testsupport {

// The text `action` returns in the child (an exception's text when it throws); empty when
// the suite cannot switch user (it does not run as root, or the system refuses). The action
// must not use test assertions: a failure in the child never reaches the test.
std::optional<std::string> RunAsAnotherUser(const std::function<std::string()>& action);

}  // namespace testsupport
