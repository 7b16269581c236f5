// The full-screen terminal device through ncursesw.

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "console/key_decoder.h"
#include "console/local_clock.h"
#include "console/look_gate.h"
#include "console/monochrome.h"
#include "console/terminal.h"
#include "console/terminal_signals.h"

namespace console {
namespace {

using Clock = std::chrono::steady_clock;

// The terminal is brought up to date at most this often unless an update is urgent.
constexpr auto kFrameInterval = std::chrono::milliseconds(33);
constexpr int kEscDelayMs = 25;
constexpr std::string_view kEnlargeRequest = "Please enlarge the terminal to 80x25.";

// Takes the locale from the environment; true when its character set is UTF-8. A locale
// that cannot be set leaves the C locale, which is not.
bool SetLocaleFromEnvironment() {
    std::setlocale(LC_ALL, "");
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// --- Leaving on every path -------------------------------------------------------------

// The curses screen in use, for the paths that bypass destructors: an uncaught exception
// and exit(). Belongs to the one terminal device.
SCREEN* activeScreen = nullptr;
std::terminate_handler previousTerminate = nullptr;

void RestoreActiveScreen() {
    if (activeScreen == nullptr) return;
    set_term(activeScreen);
    endwin();
    activeScreen = nullptr;
}

[[noreturn]] void RestoreThenTerminate() {
    RestoreActiveScreen();
    if (previousTerminate != nullptr) previousTerminate();
    std::abort();
}

// --- Setup steps, each undone by its destructor in reverse order ------------------------

struct TerminalFiles {
    FILE* input = nullptr;
    FILE* output = nullptr;
    explicit TerminalFiles(const TerminalPorts& ports)
        : input(fdopen(fcntl(ports.inputFd, F_DUPFD_CLOEXEC, 0), "r")),
          output(fdopen(fcntl(ports.outputFd, F_DUPFD_CLOEXEC, 0), "w")) {
        if (input == nullptr || output == nullptr) {
            Close();
            throw DeviceError("cannot open the terminal");
        }
    }
    ~TerminalFiles() { Close(); }
    TerminalFiles(const TerminalFiles&) = delete;
    TerminalFiles& operator=(const TerminalFiles&) = delete;
    void Close() {
        if (input != nullptr) fclose(input);
        if (output != nullptr) fclose(output);
        input = output = nullptr;
    }
};

// The terminal type as the user set it, for messages: the one given, else $TERM.
std::string TerminalTypeName(const char* terminalType) {
    if (terminalType != nullptr) return terminalType;
    const char* fromEnvironment = std::getenv("TERM");
    return fromEnvironment != nullptr ? fromEnvironment : "";
}

constexpr std::string_view kTerminalAdvice = "; the screens need one that can, such as xterm";

std::string UnknownTerminalText(const char* terminalType) {
    const std::string name = TerminalTypeName(terminalType);
    if (name.empty())
        return "TERM is not set, so the terminal cannot move its cursor" +
               std::string(kTerminalAdvice);
    return "the terminal type '" + name +
           "' (TERM) is not known, so the terminal cannot move its cursor" +
           std::string(kTerminalAdvice);
}

std::string NoCursorAddressingText(const char* terminalType) {
    return "the terminal type '" + TerminalTypeName(terminalType) +
           "' (TERM) cannot move its cursor" + std::string(kTerminalAdvice);
}

struct CursesScreen {
    SCREEN* screen = nullptr;
    CursesScreen(const TerminalFiles& files, const char* terminalType, bool colours)
        : screen(newterm(terminalType, files.output, files.input)) {
        if (screen == nullptr) throw DeviceError(UnknownTerminalText(terminalType));
        set_term(screen);
        // A terminal that cannot move its cursor would show a blank screen for every screen.
        const char* cursorAddress = tigetstr(const_cast<char*>("cup"));
        if (cursorAddress == nullptr || cursorAddress == reinterpret_cast<char*>(-1)) {
            endwin();
            delscreen(screen);
            activeScreen = nullptr;
            throw DeviceError(NoCursorAddressingText(terminalType));
        }
        activeScreen = screen;
        static bool atExitRegistered = false;
        if (!atExitRegistered) atExitRegistered = std::atexit(RestoreActiveScreen) == 0;
        cbreak();  // Ctrl-C and Ctrl-Z keep their usual meaning
        noecho();
        nonl();
        keypad(stdscr, TRUE);
        set_escdelay(kEscDelayMs);
        typeahead(-1);  // a refresh need not look for typed keys: the device's looks do that
        if (colours && has_colors()) start_color();
    }
    ~CursesScreen() {
        set_term(screen);
        endwin();
        activeScreen = nullptr;
        delscreen(screen);
    }
    CursesScreen(const CursesScreen&) = delete;
    CursesScreen& operator=(const CursesScreen&) = delete;
};

struct TerminateHook {
    TerminateHook() { previousTerminate = std::set_terminate(RestoreThenTerminate); }
    ~TerminateHook() { std::set_terminate(previousTerminate); }
    TerminateHook(const TerminateHook&) = delete;
    TerminateHook& operator=(const TerminateHook&) = delete;
};

// --- Keys -------------------------------------------------------------------------------

// The curses number of an extended key named in terminfo, 0 when this terminal has none.
int ExtendedKeyNumber(const char* capability) {
    const char* sequence = tigetstr(capability);
    if (sequence == nullptr || sequence == reinterpret_cast<const char*>(-1)) return 0;
    const int number = key_defined(sequence);
    return number > 0 ? number : 0;
}

// Terminals that ignore the keypad mode send the cursor keys in their normal form.
void DefineNormalCursorKeys() {
    struct Form {
        const char* sequence;
        int cursesKey;
    };
    constexpr Form kForms[] = {{"\x1b[A", KEY_UP},   {"\x1b[B", KEY_DOWN}, {"\x1b[C", KEY_RIGHT},
                               {"\x1b[D", KEY_LEFT}, {"\x1b[H", KEY_HOME}, {"\x1b[F", KEY_END},
                               {"\x1bOH", KEY_HOME}, {"\x1bOF", KEY_END},  {"\x1b[1~", KEY_HOME},
                               {"\x1b[4~", KEY_END}};
    for (const Form& form : kForms) {
        if (key_defined(form.sequence) == 0) define_key(form.sequence, form.cursesKey);
    }
}

CursesKeyTable LookUpKeys() {
    DefineNormalCursorKeys();
    CursesKeyTable table;
    struct Named {
        int cursesKey;
        KeyCode code;
    };
    const Named kKeys[] = {
        {KEY_BACKSPACE, key::kBackspace},
        {KEY_ENTER, key::kEnter},
        {KEY_BTAB, key::kShiftTab},
        {KEY_HOME, key::kHome},
        {KEY_END, key::kEnd},
        {KEY_UP, key::kUp},
        {KEY_DOWN, key::kDown},
        {KEY_LEFT, key::kLeft},
        {KEY_RIGHT, key::kRight},
        {KEY_PPAGE, key::kPgUp},
        {KEY_NPAGE, key::kPgDn},
        {KEY_IC, key::kIns},
        {KEY_DC, key::kDel},
    };
    for (const Named& named : kKeys) table.Add(named.cursesKey, KeyEvent(named.code));
    struct Extended {
        const char* capability;
        KeyCode code;
    };
    const Extended kExtended[] = {
        {"kLFT5", key::kCtrlLeft}, {"kRIT5", key::kCtrlRight}, {"kEND5", key::kCtrlEnd},
        {"kNXT5", key::kCtrlPgDn}, {"kHOM5", key::kCtrlHome},  {"kPRV5", key::kCtrlPgUp},
    };
    for (const Extended& extended : kExtended) {
        table.Add(ExtendedKeyNumber(extended.capability), KeyEvent(extended.code));
    }
    struct Function {
        int number;
        FunctionKey key;
    };
    constexpr Function kFunctions[] = {
        {1, FunctionKey::kF1}, {9, FunctionKey::kF9}, {10, FunctionKey::kF10}};
    // Plain, Shift, Ctrl, Ctrl-Shift and Alt forms.
    constexpr int kModifierOffsets[] = {0, 12, 24, 36, 48};
    for (const Function& function : kFunctions) {
        for (const int offset : kModifierOffsets) {
            table.Add(KEY_F(function.number + offset), FunctionKeyEvent(function.key));
        }
    }
    return table;
}

// --- Colours ----------------------------------------------------------------------------

constexpr std::array<short, 8> kCursesColourOfPc = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                                    COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                                    COLOR_YELLOW, COLOR_WHITE};

struct CellStyle {
    attr_t attributes = A_NORMAL;
    short pair = 0;
};

CellStyle MonochromeStyle(const Cell& cell) {
    const Monochrome looks = MonochromeOf(cell);
    CellStyle style;
    if (looks.bold) style.attributes |= A_BOLD;
    if (looks.underline) style.attributes |= A_UNDERLINE;
    if (looks.reverse) style.attributes |= A_REVERSE;
    if (looks.blink) style.attributes |= A_BLINK;
    return style;
}

// Colour pairs made on first use: the programs use few, and some terminals offer only 64.
// Without colours (NO_COLOR, or a terminal that has none) the cells get attributes only.
class ColourPairs {
  public:
    explicit ColourPairs(bool colours) : colours_(colours) {}

    CellStyle StyleOf(const Cell& cell) {
        if (!colours_) return MonochromeStyle(cell);
        CellStyle style;
        int fg = cell.fg & 31;
        if (fg >= 16) {
            style.attributes |= A_BLINK;
            fg -= 16;
        }
        const int bg = cell.bg & 7;
        short cursesFg = kCursesColourOfPc[static_cast<size_t>(fg & 7)];
        if (fg >= 8) {
            if (COLORS >= 16) {
                cursesFg = static_cast<short>(cursesFg + 8);
            } else {
                style.attributes |= A_BOLD;
            }
        }
        style.pair = PairFor(cursesFg, kCursesColourOfPc[static_cast<size_t>(bg)]);
        return style;
    }

  private:
    short PairFor(short fg, short bg) {
        short& pair = pairs_[static_cast<size_t>(fg * 8 + bg)];
        if (pair == 0 && nextPair_ < COLOR_PAIRS) {
            init_pair(nextPair_, fg, bg);
            pair = nextPair_++;
        }
        return pair != 0 ? pair : static_cast<short>(nextPair_ - 1);
    }
    bool colours_;
    std::array<short, 16 * 8> pairs_{};
    short nextPair_ = 1;
};

// --- Glyphs -----------------------------------------------------------------------------

// How the terminal shows each code page 437 byte in the locale set: its exact glyph where
// the locale has it, else the alternate character set's line-drawing character where the
// terminal has one, else the ASCII stand-in.
struct CellGlyph {
    bool wide = false;
    wchar_t glyph = L' ';  // wide
    chtype narrow = ' ';   // otherwise: an ASCII character or a line-drawing character
};

bool LocaleHas(char32_t glyph) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    return std::wcrtomb(bytes, static_cast<wchar_t>(glyph), &state) != static_cast<size_t>(-1);
}

// The VT100 letters of the line-drawing characters this terminal can show.
std::string_view TerminalLineDrawing() {
    const char* pairs = tigetstr("acsc");
    if (pairs == nullptr || pairs == reinterpret_cast<const char*>(-1)) return {};
    return pairs;
}

bool TerminalHasLineDrawing(char letter) {
    const std::string_view pairs = TerminalLineDrawing();
    for (size_t i = 0; i < pairs.size(); i += 2) {
        if (pairs[i] == letter) return true;
    }
    return false;
}

std::array<CellGlyph, 256> ChooseGlyphs() {
    std::array<CellGlyph, 256> glyphs{};
    for (size_t byte = 0; byte < glyphs.size(); ++byte) {
        char32_t glyph = Cp437ToUnicode(static_cast<uint8_t>(byte));
        if (glyph < 32 || glyph == 127) glyph = U' ';  // never a control character
        CellGlyph& chosen = glyphs[byte];
        if (glyph < 127 || LocaleHas(glyph)) {
            chosen.wide = true;
            chosen.glyph = static_cast<wchar_t>(glyph);
            continue;
        }
        const NarrowGlyph narrow = Cp437ToNarrow(static_cast<uint8_t>(byte));
        chosen.narrow = narrow.lineDrawing != 0 && TerminalHasLineDrawing(narrow.lineDrawing)
                            ? NCURSES_ACS(narrow.lineDrawing)
                            : static_cast<chtype>(narrow.ascii);
    }
    return glyphs;
}

// curs_set: 0 hidden, 1 the low cursor, 2 the tall cursor.
int CursorVisibility(const Cursor& cursor) {
    if (!cursor.visible) return 0;
    return cursor.start < 8 ? 2 : 1;
}

// --- The device -------------------------------------------------------------------------

bool IsQuitKey(const InputEvent& event) {
    return event.kind == InputEvent::Kind::kFunctionKey && event.function == FunctionKey::kF10;
}

class CursesTerminal final : public Backend {
  public:
    CursesTerminal(const TerminalPorts& ports, bool utf8)
        : signals_(WatchedSignals::kQuitStopsResize),
          files_(ports),
          curses_(files_, ports.terminalType, !NoColourWanted()),
          inputFd_(ports.inputFd),
          outputFd_(ports.outputFd),
          utf8_(utf8),
          keys_(LookUpKeys()),
          pairs_(has_colors() && !NoColourWanted()),
          glyphs_(ChooseGlyphs()),
          clock_(ports.clock ? ports.clock : [] { return Clock::now(); }) {}

    // A present that is not urgent comes right after a look or poll, which read the clock
    // (a poll of a fast loop reads it every few points: a frame a few microseconds late).
    void Present(const Screen& screen, bool urgent) override {
        if (!urgent && now_ - lastDraw_ < kFrameInterval) return;
        model_ = screen;
        Draw();
    }

    std::optional<InputEvent> NextInput(int timeoutMs) override {
        std::optional<InputEvent> input = NextInputWithin(timeoutMs);
        now_ = clock_();
        return input;
    }

    std::optional<InputEvent> NextInputIfDue() override {
        const auto read = [this] { return now_ = clock_(); };
        if (!lookGate_.DueReading(read, signals_.Flagged())) return std::nullopt;
        return NextInput(0);
    }

    long long InputSystemCalls() const override { return systemCalls_ + signals_.systemCalls(); }

    bool HungUp() const override { return hungUp_; }
    void Beep() override { beep(); }
    double SecondsSinceMidnight() override { return localClock_.SecondsAt(now_); }

  private:
    std::optional<InputEvent> NextInputWithin(int timeoutMs) {
        const Clock::time_point start = clock_();
        lookGate_.Looked(start);
        const Clock::time_point deadline = start + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (std::optional<InputEvent> quit = TakeSignals()) return quit;
            if (std::optional<InputEvent> event = ReadBufferedInput()) {
                if (!requestShown_ || IsQuitKey(*event)) return event;
                beep();  // the screen cannot be seen, so nothing typed is acted on
                continue;
            }
            // A terminal that went away ends the program as the signal for a hang-up does,
            // whether or not that signal came.
            if (hungUp_) return QuitSignalEvent(SIGHUP);
            int waitMs = -1;
            if (timeoutMs >= 0) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock_());
                if (left.count() <= 0) return std::nullopt;
                waitMs = static_cast<int>(left.count());
            }
            WaitForInput(waitMs);
        }
    }

    bool TooSmall() const { return LINES < kRows || COLS < kColumns; }

    void Draw() {
        lastDraw_ = clock_();
        requestShown_ = TooSmall();
        if (requestShown_) {
            ShowEnlargeRequest();
            return;
        }
        if (!shownValid_) EraseInNormalColours();
        for (int row = 1; row <= kRows; ++row) {
            for (int column = 1; column <= kColumns; ++column) {
                const Cell& cell = model_.at(row, column);
                Cell& shown = shown_[static_cast<size_t>((row - 1) * kColumns + column - 1)];
                if (shownValid_ && shown == cell) continue;
                DrawCell(row, column, cell);
                shown = cell;
            }
        }
        shownValid_ = true;
        PlaceCursor(model_.cursor);
        wrefresh(stdscr);
    }

    void EraseInNormalColours() {
        wbkgdset(stdscr, static_cast<chtype>(COLOR_PAIR(pairs_.StyleOf(Cell{}).pair)));
        werase(stdscr);
    }

    // The bottom right cell reports an error without scrolling, yet is drawn.
    void DrawCell(int row, int column, const Cell& cell) {
        const CellGlyph& glyph = glyphs_[cell.ch];
        const CellStyle style = pairs_.StyleOf(cell);
        if (!glyph.wide) {
            mvwaddch(stdscr, row - 1, column - 1,
                     glyph.narrow | style.attributes | static_cast<chtype>(COLOR_PAIR(style.pair)));
            return;
        }
        const wchar_t text[2] = {glyph.glyph, L'\0'};
        cchar_t wide{};
        setcchar(&wide, text, style.attributes, style.pair, nullptr);
        mvwadd_wch(stdscr, row - 1, column - 1, &wide);
    }

    void PlaceCursor(const Cursor& cursor) {
        const int visibility = CursorVisibility(cursor);
        if (visibility != cursorVisibility_) {
            curs_set(visibility);
            cursorVisibility_ = visibility;
        }
        wmove(stdscr, cursor.row - 1, cursor.column - 1);
    }

    void ShowEnlargeRequest() {
        shownValid_ = false;  // the whole model comes back once the terminal is large enough
        EraseInNormalColours();
        // One short line each, so that a narrow terminal still shows the start of each.
        const std::string requestLines[] = {
            std::string(kEnlargeRequest),
            "It is " + std::to_string(COLS) + "x" + std::to_string(LINES) + " now.",
            "F10 quits.",
        };
        for (int row = 0; row < std::min(LINES, 3); ++row) {
            const std::string& line = requestLines[row];
            if (COLS > 0)
                mvwaddnstr(stdscr, row, 0, line.data(),
                           std::min(COLS, static_cast<int>(line.size())));
        }
        wrefresh(stdscr);
    }

    void RedrawAfterResize() {
        winsize size{};
        if (ioctl(outputFd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
            resize_term(size.ws_row, size.ws_col);
        }
        RedrawAll();
    }

    void RedrawAll() {
        shownValid_ = false;
        cursorVisibility_ = -1;
        clearok(curscr, TRUE);
        Draw();
    }

    // Ctrl-Z: give the terminal back as it was, stop, and take it again on continuing.
    void Suspend() {
        endwin();
        signals_.StopProcess();
        RedrawAfterResize();  // the size may have changed meanwhile
    }

    // Stopped and continued from outside (SIGSTOP and fg, or SIGTTOU, SIGTTIN): the shell
    // may have set its own modes meanwhile. Leaving and refreshing re-applies the program's
    // modes and keypad, and the whole screen is drawn again from the model.
    void TakeTerminalBack() {
        endwin();
        RedrawAfterResize();
    }

    std::optional<InputEvent> TakeSignals() {
        const SignalFlags flags = signals_.Take();
        if (flags.suspend) {
            Suspend();
        } else if (flags.resume) {
            TakeTerminalBack();
        }
        if (flags.resize) RedrawAfterResize();
        if (flags.quit) return QuitSignalEvent(flags.quit);
        return std::nullopt;
    }

    // Curses looks at the terminal once for each call (and reads each byte it finds).
    std::optional<CursesInput> ReadOne() {
        ++systemCalls_;
        wtimeout(stdscr, 0);
        if (!utf8_) {
            // Byte by byte: a wide read would stall on a byte that is no character here.
            const int result = wgetch(stdscr);
            if (result == ERR) return std::nullopt;
            return CursesInput{result >= KEY_MIN, result};
        }
        wint_t character = 0;
        const int result = wget_wch(stdscr, &character);
        if (result == ERR) return std::nullopt;
        return CursesInput{result == KEY_CODE_YES, static_cast<int>(character)};
    }

    std::optional<InputEvent> ReadBufferedInput() {
        for (;;) {
            const std::optional<CursesInput> input = ReadOne();
            if (!input) return std::nullopt;
            if (input->isKeyNumber && input->value == KEY_RESIZE) {
                RedrawAll();
                continue;
            }
            // Outside UTF-8 a character above 127 is a byte of some other character set.
            if (!utf8_ && !input->isKeyNumber && input->value > 127) {
                return KeyEvent(key::kUnknown);
            }
            if (input->isKeyNumber || input->value != key::kEsc)
                return DecodeCursesInput(*input, keys_);
            // curses has waited the Esc delay already: what follows is here, or it is Esc alone.
            const std::optional<CursesInput> following = ReadOne();
            if (following && StartsControlSequence(*following))
                return ReadControlSequence(static_cast<char>(following->value));
            return DecodeEscape(following);
        }
    }

    // The rest of a sequence this terminal's terminfo has no key for: a form of a function
    // key that another terminal sends, or something to be read whole and dropped.
    InputEvent ReadControlSequence(char first) {
        constexpr size_t kLongestSequence = 16;
        std::string sequence(1, first);
        while (sequence.size() <= kLongestSequence) {
            const std::optional<CursesInput> input = ReadOne();
            if (!input) break;
            if (input->isKeyNumber || input->value > 0x7e) return KeyEvent(key::kUnknown);
            sequence.push_back(static_cast<char>(input->value));
            if (EndsControlSequence(sequence)) return DecodeControlSequence(sequence);
        }
        return KeyEvent(key::kUnknown);
    }

    void WaitForInput(int waitMs) {
        std::array<pollfd, 2> watched = {pollfd{inputFd_, POLLIN, 0},
                                         pollfd{signals_.wakeFd(), POLLIN, 0}};
        ++systemCalls_;
        if (poll(watched.data(), watched.size(), waitMs) <= 0) return;  // timeout or a signal
        if ((watched[1].revents & POLLIN) != 0) signals_.EmptyPipe();
        // The terminal is gone: end like F10 rather than wait forever. A hung-up terminal
        // may also report POLLIN while every read fails; what it still holds is read first,
        // as NextInput reads before it looks at the flag.
        if ((watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) hungUp_ = true;
    }

    SignalWatch signals_;
    TerminalFiles files_;
    CursesScreen curses_;
    TerminateHook terminateHook_;
    int inputFd_;
    int outputFd_;
    bool utf8_;
    CursesKeyTable keys_;
    ColourPairs pairs_;
    std::array<CellGlyph, 256> glyphs_;
    std::function<Clock::time_point()> clock_;
    Screen model_;                                // the model as last drawn
    std::array<Cell, kRows * kColumns> shown_{};  // what the terminal shows
    bool shownValid_ = false;
    int cursorVisibility_ = -1;
    bool hungUp_ = false;
    // The terminal shows the request to enlarge it instead of the screen: every key and
    // function-key press but F10 is dropped with a beep.
    bool requestShown_ = false;
    Clock::time_point lastDraw_{};
    LookGate lookGate_;
    long long systemCalls_ = 0;
    Clock::time_point now_{};  // the monotonic clock as the last look or poll that read it
    LocalClock localClock_;
};

}  // namespace

std::unique_ptr<Backend> MakeTerminalBackendOn(const TerminalPorts& ports) {
    const bool utf8 = SetLocaleFromEnvironment();
    if (isatty(ports.inputFd) != 1) throw DeviceError("standard input is not a terminal");
    if (isatty(ports.outputFd) != 1) throw DeviceError("standard output is not a terminal");
    return std::make_unique<CursesTerminal>(ports, utf8);
}

std::unique_ptr<Backend> MakeTerminalBackend() {
    return MakeTerminalBackendOn(TerminalPorts{STDIN_FILENO, STDOUT_FILENO, nullptr, {}});
}

}  // namespace console
