/*
 * Lays out and runs the form that asks for the database and the optional files, and shows its help
 * screen. The definitions are copied into the shared form table, forms::RunForm lets the user edit
 * them there, and the names are then picked out by fixed item numbers. F1 interrupts that edit,
 * shows the help and runs the same form again on the same table, so texts typed in the inner run
 * are there for the outer one. The form must be defined before it is run.
 */
#include "replace/file_names_form.h"

#include "console/console.h"
#include "dbfile/text.h"
#include "replace/help_nesting.h"
#include "replace/program.h"

namespace replace {
namespace {

using forms::Required;
namespace kind = forms::item_kind;
namespace attribute = forms::attribute;

// One form item as a compile-time constant, with its members in the order in which
// DefineFileNamesForm passes them to FormItem. The text is a pointer to a literal, copied into a
// string when the table is filled.
struct ItemDefinition {
    const char* text;
    std::string_view attributeCode;
    int16_t row;
    int16_t column;
    int16_t width;
    int16_t kind;
};

// The title item is one cell narrower than its text, so its trailing blank is not shown;
// the explanatory labels are one cell wider than theirs.
constexpr ItemDefinition kItems[] = {
    {" SWAPWRIGHT ", attribute::kReverse, 1, 33, 11, kind::kLabel},
    {"File Names", attribute::kUnderline, 3, 1, 10, kind::kLabel},
    {"Name of PC-FILE database:", attribute::kNormal, 5, 5, 25, kind::kLabel},
    {"", attribute::kUnderline, 5, 31, 10, Required(kind::kFileName)},
    {"Name of search text file:", attribute::kNormal, 7, 5, 25, kind::kLabel},
    {"", attribute::kUnderline, 7, 31, 14, kind::kFileName},
    {"(Optional; if you haven't prepared this data in a file,", attribute::kNormal, 8, 9, 56,
     kind::kLabel},
    {"the next screen will give you a chance to supply it.)", attribute::kNormal, 9, 9, 54,
     kind::kLabel},
    {"Name of search text save file:", attribute::kNormal, 11, 5, 30, kind::kLabel},
    {"", attribute::kUnderline, 11, 37, 14, kind::kFileName},
    {"(Optional; if you fill in this name the search text strings", attribute::kNormal, 12, 9, 60,
     kind::kLabel},
    {"will be written to it for use next time.)", attribute::kNormal, 13, 9, 42, kind::kLabel},
    {"Name of file to which the old records should be written:", attribute::kNormal, 15, 5, 56,
     kind::kLabel},
    {"", attribute::kUnderline, 15, 62, 14, kind::kFileName},
    {"(Optional; only records which have been changed will be written to", attribute::kNormal, 16,
     9, 67, kind::kLabel},
    {"this PC-FILE format file.)", attribute::kNormal, 17, 9, 27, kind::kLabel},
    {"Press F1 (help) for a description of the search text file. You'll", attribute::kNormal, 19, 5,
     66, kind::kLabel},
    {"have to use this method for strings longer than 30 characters,", attribute::kNormal, 20, 9,
     63, kind::kLabel},
    {"or for runs of more than 15 search strings.", attribute::kNormal, 21, 9, 44, kind::kLabel},
};

// The limits quoted in this text are plain words, not tied to the code. A change to
// engine::kPairsRows or to the 30-cell text items of the pairs form has to be made here too, and
// in the labels of kItems.
void DrawFileNamesHelp() {
    StartHelpScreen("File Names Help");
    console::SetColours(console::colour::kNormal);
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

// An item's number is its place in kItems, counted from 1: the empty entries stand 4th, 6th, 10th
// and 14th, which are the values of kDatabaseItem, kSearchTextItem, kSaveItem and kOldRecordItem.
// Adding or removing an entry before one of them means changing those constants as well, or
// RunFileNamesForm returns the text of a label as a file name.
void DefineFileNamesForm(forms::FormTable& table) {
    int16_t number = 0;
    for (const ItemDefinition& definition : kItems) {
        // The increment comes first, so slot 0 of the table is left alone.
        forms::FormItem& item = table.items[++number];
        item = {definition.text,  std::string(definition.attributeCode),
                definition.row,   definition.column,
                definition.width, definition.kind};
    }
    // Slots beyond the last definition are not cleared; this count, 19 here, tells how many belong
    // to the form.
    table.itemCount = number;
}

FileNames RunFileNamesForm(forms::Forms& forms) {
    StartFormScreen(" F1: Help ");
    forms::RunForm(forms);
    const auto& items = forms.table.items;
    // The order follows the members of FileNames. An optional item that holds only blanks becomes
    // an empty string, which callers take as no file.
    return {dbfile::TrimBlanks(items[kDatabaseItem].text),
            dbfile::TrimBlanks(items[kSearchTextItem].text),
            dbfile::TrimBlanks(items[kSaveItem].text),
            dbfile::TrimBlanks(items[kOldRecordItem].text)};
}

// Runs inside the edit that F1 interrupted and returns to it when the inner form run ends.
void ShowFileNamesHelp(forms::Forms& forms, HelpNesting& nesting) {
    // Must live until the inner form run is over, because an F1 pressed during that run counts as
    // one level deeper.
    const HelpLevel level(nesting, forms);
    if (!level.entered()) return;
    // Has to come before the inner run, which starts from the texts in the table and shares
    // forms.state, edit buffer included, with the interrupted one.
    StoreEditBuffer(forms);
    DrawFileNamesHelp();
    console::TakeInArrivedInput();  // a continue press made while it was drawn is forgotten
    // F9 sets this flag. Clearing it before the input is taken in would let an early press end the
    // wait at once.
    forms.state.continueFlag = 0;
    console::WaitUntil([&forms] { return forms.state.continueFlag != 0; });
    // Armed before the inner run, so that F1 opens help there too, with the same nesting count.
    BindFileNamesHelp(forms, nesting);
    // The returned names are dropped: the outer RunFileNamesForm reads the same table items when
    // its own run ends.
    RunFileNamesForm(forms);
}

// The handler keeps references, so forms and nesting must outlive the time F1 stays armed with it.
void BindFileNamesHelp(forms::Forms& forms, HelpNesting& nesting) {
    console::ArmFunctionKey(console::FunctionKey::kF1,
                            [&forms, &nesting] { ShowFileNamesHelp(forms, nesting); });
}

}  // namespace replace
