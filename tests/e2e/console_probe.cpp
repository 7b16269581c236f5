// A small full-screen program for the end-to-end check of the terminal device: it draws box
// characters, the diamond and the colours in use, then writes every input it receives to the
// file named by its argument, one line each, until F10.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "console/screen.h"
#include "console/terminal.h"

namespace {

void Put(console::Screen& screen, int row, int fg, int bg, const std::string& bytes) {
    console::SetColours(screen, fg, bg);
    console::Locate(screen, row, 1);
    console::WriteText(screen, bytes, false);
}

void Draw(console::Screen& screen) {
    Put(screen, 1, 7, 0, "\xc9\xcd\xbb");
    Put(screen, 2, 7, 0, "\xba\x04\xba");
    Put(screen, 3, 7, 0, "\xc8\xcd\xbc");
    Put(screen, 5, 1, 0, "BLUE");
    Put(screen, 6, 0, 7, "INVERSE");
    Put(screen, 7, 15, 0, "BRIGHT");
    Put(screen, 8, 17, 0, "BLINK");
    console::SetColours(screen, 7, 0);
    console::Locate(screen, 10, 1, false);
}

std::string Describe(const console::InputEvent& event) {
    if (event.kind == console::InputEvent::Kind::kKey) return "key " + std::to_string(event.key);
    switch (event.function) {
        case console::FunctionKey::kF1:
            return "function F1";
        case console::FunctionKey::kF9:
            return "function F9";
        case console::FunctionKey::kF10:
            return "function F10";
    }
    return "function ?";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: console_probe EVENTS-FILE\n";
        return 2;
    }
    try {
        std::ofstream events(argv[1]);
        auto terminal = console::MakeTerminalBackend();
        console::Screen screen;
        Draw(screen);
        terminal->Present(screen, true);
        events << "ready" << std::endl;
        for (;;) {
            const std::optional<console::InputEvent> input = terminal->NextInput(-1);
            if (!input) continue;
            events << Describe(*input) << std::endl;
            if (input->kind == console::InputEvent::Kind::kFunctionKey &&
                input->function == console::FunctionKey::kF10) {
                return 0;
            }
        }
    } catch (const console::DeviceError& failure) {
        std::cerr << "console_probe: " << failure.what() << '\n';
        return 1;
    }
}
