#pragma once
// The colour pairs the screens paint with, as PC colour numbers: foreground 0-15, plus 16 for
// blinking; background 0-7. The values are those the screens have always shown.

namespace console {

struct ColourPair {
    int fg;
    int bg;
};

namespace colour {
inline constexpr ColourPair kNormal{7, 0};          // light grey on black; every step ends here
inline constexpr ColourPair kBar{0, 7};             // the title bar and the prompt line's keys
inline constexpr ColourPair kHeading{1, 0};         // a screen's heading below the title
inline constexpr ColourPair kBright{15, 0};         // white: the ruler, a command to type
inline constexpr ColourPair kError{12, 0};          // light red: the error trap's report
inline constexpr ColourPair kNotice{26, 0};         // blinking light green: WARNING, completed
inline constexpr ColourPair kMessage{17, 0};        // blinking blue: the message line
inline constexpr ColourPair kHelpList{10, 0};       // light green: the field names help
inline constexpr ColourPair kRestoreCleared{2, 0};  // green: RESTORA's screen cleared by F10
}  // namespace colour

}  // namespace console
