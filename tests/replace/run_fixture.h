#pragma once
// A whole run of the program against a scripted device, in a fresh directory that holds a
// small database: PHONES with the fields NAME (10) and STREET (12).

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "console/screen.h"
#include "replace/driver.h"
#include "scripted_terminal.h"

namespace replace_test {

// Records of 23 bytes; the last byte, which belongs to no field, is '#' so that a change to
// it shows. Record 3 is deleted.
inline const std::string kPhonesHeader = "NAME,10\r\nSTREET,12\r\n\x1a";
inline const std::string kRecord1 = "Smith     12 Elmcrest #";
inline const std::string kRecord2 = "Jones     4 Oak St    #";
inline const std::string kRecord3 = "\\ones     Elmcrest    #";
inline const std::string kRecord4 = "Brown     ELMCREST Rd #";
inline const std::string kPhonesData = kRecord1 + kRecord2 + kRecord3 + kRecord4;

class RunFixture : public ::testing::Test {
  public:
    // The steps from the title screen to the file names form; the next step added waits for
    // the form.
    static Script ToFileNamesForm();
    // Then fills in the file names form (an empty text leaves its field empty) and finishes
    // it with F9 once the last name shows, so that no key is left queued behind it.
    static Script WithFileNames(const std::string& database, const std::string& searchText,
                                const std::string& save, const std::string& oldRecords);

  protected:
    struct BatchResult {
        int status = 0;
        std::string out, err;
    };

    void SetUp() override;
    void TearDown() override;

    // Standard error without the warnings for entries that changed no record, for the
    // tests of what a list of entries writes (the warnings have tests of their own).
    static std::string WithoutUnchangedEntryWarnings(const std::string& err);
    // Runs the program without screens; a run that asks for the screen device fails.
    static BatchResult RunWithoutScreens(const std::vector<std::string>& arguments);
    // Every entry of the folder with its bytes; a link as where it points, a folder as
    // "(folder)"; absent files are missing.
    std::map<std::string, std::string> FolderFiles() const;

    void WriteFile(const std::string& name, const std::string& bytes) const;
    std::string ReadFile(const std::string& name) const;
    bool Exists(const std::string& name) const;

    // Runs the program to its end with the script; the device stays readable afterwards.
    replace::RunOutcome Run(Script script);
    // The same with the pass's file operations.
    replace::RunOutcome Run(Script script, dbfile::FileOps& ops);

    console::Screen finalScreen;  // as the program left it
    int beeps = 0;
    bool scriptFinished = false;
    std::filesystem::path directory;
    std::filesystem::path previousDirectory;
};

// The text of row (as the dumps give it) with its trailing blanks dropped.
std::string Row(const console::Screen& screen, int row);
// The screen's rows as text without trailing blanks, for a whole-screen comparison.
std::vector<std::string> Rows(const console::Screen& screen);
bool IsBlankNormalScreen(const console::Screen& screen);
// Whether columns first to last of row all show colours fg/bg.
bool HasColours(const console::Screen& screen, int row, int first, int last, int fg, int bg);

}  // namespace replace_test
