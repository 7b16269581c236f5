#pragma once
// The file names form: the database and three optional files, with its help screen.

#include <string>

#include "forms/form.h"
#include "replace/help_nesting.h"

namespace replace {

// The four names as the last finished run of the form left them, without outer blanks.
struct FileNames {
    std::string databaseName;        // without extension; never empty when the form ends
    std::string searchTextFileName;  // empty: the pairs form gives the entries
    std::string saveFileName;        // empty: no search text save file
    std::string oldRecordFileName;   // empty: no old-record file
};

inline constexpr int kDatabaseItem = 4;
inline constexpr int kSearchTextItem = 6;
inline constexpr int kSaveItem = 10;
inline constexpr int kOldRecordItem = 14;

void DefineFileNamesForm(forms::FormTable& table);
FileNames RunFileNamesForm(forms::Forms& forms);
// The F1 handler while the form runs; it shows the form again inside the interrupted edit.
void ShowFileNamesHelp(forms::Forms& forms, HelpNesting& nesting);
// Arms F1 with ShowFileNamesHelp.
void BindFileNamesHelp(forms::Forms& forms, HelpNesting& nesting);

}  // namespace replace
