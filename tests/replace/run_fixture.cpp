/*
 * Gives each test a fresh temporary directory with a small database, runs the program there within
 * the test process, and gathers what the run left behind. A run goes either against a scripted
 * terminal, leaving the final screen and beep count in the fixture, or without a screen, returning
 * status and output text. The whole process moves into the directory during SetUp, so plain file
 * names in scripts and arguments resolve there.
 */
#include "run_fixture.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "console/console.h"

namespace replace_test {

void RunFixture::SetUp() {
    previousDirectory = std::filesystem::current_path();
    // mkdtemp replaces the X's in place, so the pattern must be a writable string, and it names
    // the real directory only after the call.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "swapwright-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory = pattern;
    std::filesystem::current_path(directory);
    WriteFile("PHONES.HDR", kPhonesHeader);
    WriteFile("PHONES.DTA", kPhonesData);
}

void RunFixture::TearDown() {
    // Leave before deleting: with its working directory gone, the process could not answer
    // current_path() in the next SetUp.
    std::filesystem::current_path(previousDirectory);
    std::filesystem::remove_all(directory);
}

RunFixture::BatchResult RunFixture::RunWithoutScreens(const std::vector<std::string>& arguments) {
    const auto noDevice = []() -> std::unique_ptr<console::Backend> {
        throw std::runtime_error("a run without screens asked for the screen device");
    };
    std::ostringstream out, err;
    BatchResult result;
    result.status = replace::ProgramMain(arguments, noDevice, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

std::string RunFixture::WithoutUnchangedEntryWarnings(const std::string& err) {
    std::istringstream lines(err);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        // Both parts must match, so other warnings stay in the result.
        const bool warning = line.starts_with("swapwright: warning: ") &&
                             line.find(" changed no record (") != std::string::npos;
        if (!warning) kept += line + "\n";
    }
    return kept;
}

std::map<std::string, std::string> RunFixture::FolderFiles() const {
    std::map<std::string, std::string> files;
    for (const auto& item : std::filesystem::directory_iterator(directory)) {
        const std::string name = item.path().filename().string();
        // Links are tested first because is_directory() follows them: a link to a folder would
        // otherwise show as "(folder)".
        if (item.is_symlink()) {
            files[name] = "-> " + std::filesystem::read_symlink(item).string();
        } else {
            files[name] = item.is_directory() ? "(folder)" : ReadFile(name);
        }
    }
    return files;
}

void RunFixture::WriteFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(directory / name, std::ios::binary) << bytes;
}

// A missing file reads as an empty string, just like an empty file; Exists tells them apart.
std::string RunFixture::ReadFile(const std::string& name) const {
    std::ifstream in(directory / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool RunFixture::Exists(const std::string& name) const {
    return std::filesystem::exists(directory / name);
}

replace::RunOutcome RunFixture::Run(Script script) {
    return Run(std::move(script), dbfile::SystemFileOps());
}

replace::RunOutcome RunFixture::Run(Script script, dbfile::FileOps& ops) {
    auto device = std::make_unique<ScriptedTerminal>(std::move(script));
    // The session takes ownership of the device, so this plain pointer is kept for the counters
    // and is valid only while the session lives.
    ScriptedTerminal* terminal = device.get();
    console::Session session(std::move(device));
    replace::RunOutcome outcome = replace::RunSwapwright(ops);
    finalScreen = console::CurrentScreen();
    beeps = terminal->beeps();
    scriptFinished = terminal->finished();
    return outcome;
}

Script RunFixture::ToFileNamesForm() {
    Script script;
    script.When(1, "Version").F9();
    script.When(4, "This program").F9();
    // This condition has no key yet; it stays pending and attaches to the first input the caller
    // adds.
    script.When(3, "File Names");
    return script;
}

Script RunFixture::WithFileNames(const std::string& database, const std::string& searchText,
                                 const std::string& save, const std::string& oldRecords) {
    const std::pair<int, std::string> fields[] = {
        {5, database}, {7, searchText}, {11, save}, {15, oldRecords}};
    // Index of the last non-empty field; later ones are never visited. With "PHONES", "", "OUT",
    // "" it is 2: PHONES, Tab, Tab, OUT, then F9 once row 11 shows OUT.
    int last = 0;
    for (int i = 0; i < 4; ++i) {
        if (!fields[i].second.empty()) last = i;
    }
    Script script = ToFileNamesForm();
    for (int i = 0; i <= last; ++i) {
        if (i > 0) script.Key(console::key::kTab);
        script.Type(fields[i].second);
    }
    script.When(fields[last].first, fields[last].second).F9();
    return script;
}

std::string Row(const console::Screen& screen, int row) {
    std::string text = console::RowText(screen, row);
    // For an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::vector<std::string> Rows(const console::Screen& screen) {
    std::vector<std::string> rows;
    for (int row = 1; row <= console::kRows; ++row) rows.push_back(Row(screen, row));
    return rows;
}

bool IsBlankNormalScreen(const console::Screen& screen) {
    for (const console::Cell& cell : screen.cells) {
        if (cell != console::Cell{' ', 7, 0}) return false;
    }
    return screen.fg == 7 && screen.bg == 0;
}

bool HasColours(const console::Screen& screen, int row, int first, int last, int fg, int bg) {
    for (int column = first; column <= last; ++column) {
        const console::Cell& cell = screen.at(row, column);
        if (cell.fg != fg || cell.bg != bg) return false;
    }
    return true;
}

}  // namespace replace_test
