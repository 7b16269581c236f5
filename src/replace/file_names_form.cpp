#include "replace/file_names_form.h"

#include "console/console.h"
#include "dbfile/text.h"
#include "replace/help_nesting.h"
#include "replace/program.h"

namespace replace {
namespace {

struct ItemDefinition {
    const char* text;
    const char* attributeCode;
    int16_t row;
    int16_t column;
    int16_t width;
    int16_t kind;
};

// The title item is one cell narrower than its text, so its trailing blank is not shown;
// the explanatory labels are one cell wider than theirs.
constexpr ItemDefinition kItems[] = {
    {" SWAPWRIGHT ", "R", 1, 33, 11, 0},
    {"File Names", "U", 3, 1, 10, 0},
    {"Name of PC-FILE database:", "", 5, 5, 25, 0},
    {"", "U", 5, 31, 10, -2},
    {"Name of search text file:", "", 7, 5, 25, 0},
    {"", "U", 7, 31, 14, 2},
    {"(Optional; if you haven't prepared this data in a file,", "", 8, 9, 56, 0},
    {"the next screen will give you a chance to supply it.)", "", 9, 9, 54, 0},
    {"Name of search text save file:", "", 11, 5, 30, 0},
    {"", "U", 11, 37, 14, 2},
    {"(Optional; if you fill in this name the search text strings", "", 12, 9, 60, 0},
    {"will be written to it for use next time.)", "", 13, 9, 42, 0},
    {"Name of file to which the old records should be written:", "", 15, 5, 56, 0},
    {"", "U", 15, 62, 14, 2},
    {"(Optional; only records which have been changed will be written to", "", 16, 9, 67, 0},
    {"this PC-FILE format file.)", "", 17, 9, 27, 0},
    {"Press F1 (help) for a description of the search text file. You'll", "", 19, 5, 66, 0},
    {"have to use this method for strings longer than 30 characters,", "", 20, 9, 63, 0},
    {"or for runs of more than 15 search strings.", "", 21, 9, 44, 0},
};

void DrawFileNamesHelp() {
    StartHelpScreen("File Names Help");
    console::SetColours(7, 0);
    WriteLines({
        "",
        "    PC-FILE Database: should not include an extension. This program works",
        "        only with PC-FILE databases. PC-FILE is a trademark of",
        "        Buttonware, Inc. You can obtain a copy of PC-FILE from pretty",
        "        much any RBBS.",
        "",
        "    Search/Replace file: You may use any text editor to create a list",
        "        of search strings and replacements. The format is",
        "",
        "            <field name>, [ Y ], <search string>, <replace string>",
        "",
        "        If this file is not supplied, the next screen will allow you to",
        "        enter up to 15 search/replace strings of up to 30 characters each.",
        "        If you do supply the file, it may contain up to 100 entries.",
        "",
        "        By the way, if <search string> or <replace string> contain",
        "        embedded commas, you should enclose the string with double",
        "        quotes (" + std::string(1, kQuote) + ").",
    });
    FinishWaitingScreen();
}

}  // namespace

void DefineFileNamesForm(forms::FormTable& table) {
    int16_t number = 0;
    for (const ItemDefinition& definition : kItems) {
        forms::FormItem& item = table.items[++number];
        item = {definition.text,   definition.attributeCode, definition.row,
                definition.column, definition.width,         definition.kind};
    }
    table.itemCount = number;
}

FileNames RunFileNamesForm(forms::Forms& forms) {
    StartFormScreen(" F1: Help ");
    forms::RunForm(forms);
    const auto& items = forms.table.items;
    return {dbfile::TrimBlanks(items[kDatabaseItem].text),
            dbfile::TrimBlanks(items[kSearchTextItem].text),
            dbfile::TrimBlanks(items[kSaveItem].text),
            dbfile::TrimBlanks(items[kOldRecordItem].text)};
}

void ShowFileNamesHelp(forms::Forms& forms, HelpNesting& nesting) {
    const HelpLevel level(nesting, forms);
    if (!level.entered()) return;
    StoreEditBuffer(forms);
    DrawFileNamesHelp();
    console::TakeInArrivedInput();  // a continue press made while it was drawn is forgotten
    forms.state.continueFlag = 0;
    console::WaitUntil([&forms] { return forms.state.continueFlag != 0; });
    BindFileNamesHelp(forms, nesting);
    RunFileNamesForm(forms);
}

void BindFileNamesHelp(forms::Forms& forms, HelpNesting& nesting) {
    console::ArmFunctionKey(console::FunctionKey::kF1,
                            [&forms, &nesting] { ShowFileNamesHelp(forms, nesting); });
}

}  // namespace replace
