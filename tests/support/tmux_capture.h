#pragma once
// Running commands and reading tmux panes in tests: a command's standard output, and a pane
// captured with "capture-pane -p -e" turned into cells with their glyph and colours.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {

inline std::string CommandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    std::array<char, 4096> chunk{};
    size_t got = 0;
    while ((got = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) out.append(chunk.data(), got);
    pclose(pipe);
    return out;
}

// One cell of a captured pane: its glyph and the colours tmux gave it, e.g. "fg30 bg47".
struct StyledCell {
    std::string glyph;
    std::string style;
};

// Follows the SGR sequences of "capture-pane -e", which name only changes from the cell
// before, and gives each cell its style.
inline std::vector<std::vector<StyledCell>> ParseCapture(const std::string& capture) {
    std::vector<std::vector<StyledCell>> rows(1);
    std::string fg = "default";
    std::string bg = "default";
    bool blink = false;
    for (size_t at = 0; at < capture.size();) {
        const unsigned char byte = static_cast<unsigned char>(capture[at]);
        if (byte == '\n') {
            rows.emplace_back();
            ++at;
        } else if (byte == 0x1b && at + 1 < capture.size() && capture[at + 1] == '[') {
            const size_t end = capture.find('m', at);
            std::string parameters = capture.substr(at + 2, end - at - 2);
            at = end + 1;
            size_t from = 0;
            for (;;) {
                const size_t semicolon = parameters.find(';', from);
                const int code = std::atoi(parameters.substr(from, semicolon - from).c_str());
                if (code == 0) {
                    fg = bg = "default";
                    blink = false;
                } else if (code == 5) {
                    blink = true;
                } else if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97)) {
                    fg = std::to_string(code);
                } else if (code >= 40 && code <= 47) {
                    bg = std::to_string(code);
                }
                if (semicolon == std::string::npos) break;
                from = semicolon + 1;
            }
        } else {
            size_t length = byte < 0x80 ? 1 : byte < 0xe0 ? 2 : byte < 0xf0 ? 3 : 4;
            rows.back().push_back(
                {capture.substr(at, length), "fg" + fg + " bg" + bg + (blink ? " blink" : "")});
            at += length;
        }
    }
    return rows;
}

}  // namespace testsupport
