#pragma once
// Key codes: the character code of a key that yields one, 1000 + scan code otherwise.

namespace console {

using KeyCode = int;

namespace key {
inline constexpr KeyCode kBackspace = 8;
inline constexpr KeyCode kTab = 9;
inline constexpr KeyCode kCtrlK = 11;
inline constexpr KeyCode kEnter = 13;
inline constexpr KeyCode kEsc = 27;
inline constexpr KeyCode kShiftTab = 1015;
inline constexpr KeyCode kHome = 1071;
inline constexpr KeyCode kUp = 1072;
inline constexpr KeyCode kPgUp = 1073;
inline constexpr KeyCode kLeft = 1075;
inline constexpr KeyCode kRight = 1077;
inline constexpr KeyCode kEnd = 1079;
inline constexpr KeyCode kDown = 1080;
inline constexpr KeyCode kPgDn = 1081;
inline constexpr KeyCode kIns = 1082;
inline constexpr KeyCode kDel = 1083;
inline constexpr KeyCode kCtrlLeft = 1115;
inline constexpr KeyCode kCtrlRight = 1116;
inline constexpr KeyCode kCtrlEnd = 1117;
inline constexpr KeyCode kCtrlPgDn = 1118;
inline constexpr KeyCode kCtrlHome = 1119;
inline constexpr KeyCode kCtrlPgUp = 1132;
// A key the programs have no use for (an unknown sequence, a character without a code page
// 437 form); the field editor beeps at it.
inline constexpr KeyCode kUnknown = 1000;
}  // namespace key

enum class FunctionKey { kF1, kF9, kF10 };

}  // namespace console
