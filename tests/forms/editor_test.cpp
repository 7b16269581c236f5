// The field editor's key table, its cursor and its ending keys.

#include "form_fixture.h"

namespace forms {
namespace {

using testing_support::FormTest;
namespace key = console::key;

class EditorTest : public FormTest {
  protected:
    // One field at row 6, column 20 with the given kind, width and value, being edited.
    void EditOneField(int kind, int width, const std::string& value, const std::vector<int>& keys) {
        AddItem("", "U", 6, 20, width, kind);
        // The field just added is item 1 only if the table was empty, so a test that calls this
        // repeatedly has to reset forms first.
        forms.state.currentItem = 1;
        forms.state.buffer = value;
        // EditField returns only when something ends the edit, so the script is queued beforehand
        // and needs an ending key.
        Press(keys);
        EditField(forms);
    }
};

// The last three members are the expected results. The buffer is expected at the full field width,
// with blanks where nothing was typed.
struct KeyCase {
    const char* what;
    int kind;
    int width;
    const char* value;
    std::vector<int> keys;
    const char* buffer;
    int exitCode;
    int beeps;
};

TEST_F(EditorTest, KeyTable) {
    // Positions count from 1. In "Del pulls the rest left", Right moves to position 2, the first
    // Del turns "abcd" into "acd " and the second into "ad  ". In the case of typing past the end,
    // x, y and z fill the three cells, w gives the one beep, Del finds nothing under the cursor,
    // and Backspace removes z. In the last case, each of the ten keys before Enter gives one beep.
    const KeyCase cases[] = {
        {"overwrite replaces", 1, 5, "abcde", {'X', 'Y', key::kEnter}, "XYcde", key::kEnter, 0},
        {"insert drops the last character",
         1,
         5,
         "abcde",
         {key::kIns, 'X', key::kEnter},
         "Xabcd",
         key::kEnter,
         0},
        {"Ins twice is overwrite again",
         1,
         5,
         "abcde",
         {key::kIns, key::kIns, 'X', key::kEnter},
         "Xbcde",
         key::kEnter,
         0},
        {"insert in the middle",
         1,
         4,
         "ab",
         {key::kRight, key::kIns, 'X', key::kEnter},
         "aXb ",
         key::kEnter,
         0},
        {"Backspace at position 1",
         1,
         3,
         "abc",
         {key::kBackspace, key::kEnter},
         "abc",
         key::kEnter,
         0},
        {"Backspace pulls the rest left",
         1,
         4,
         "abcd",
         {key::kRight, key::kRight, key::kBackspace, key::kEnter},
         "acd ",
         key::kEnter,
         0},
        {"Del pulls the rest left",
         1,
         4,
         "abcd",
         {key::kRight, key::kDel, key::kDel, key::kEnter},
         "ad  ",
         key::kEnter,
         0},
        {"typing past the end beeps; Del there does nothing; Backspace removes the last",
         1,
         3,
         "",
         {'x', 'y', 'z', 'w', key::kDel, key::kBackspace, key::kEnter},
         "xy ",
         key::kEnter,
         1},
        {"value is filled out with blanks", 1, 6, "ab", {key::kEnter}, "ab    ", key::kEnter, 0},
        {"value longer than the field is cut", 1, 4, "abcdefgh", {key::kEsc}, "abcd", key::kEsc, 0},
        {"Esc keeps what was typed", 1, 3, "abc", {'Z', key::kEsc}, "Zbc", key::kEsc, 0},
        {"Left in position 1 ends the edit", 1, 3, "abc", {key::kLeft}, "abc", key::kLeft, 0},
        {"Left after Right ends only at position 1",
         1,
         3,
         "abc",
         {key::kRight, key::kLeft, key::kLeft},
         "abc",
         key::kLeft,
         0},
        {"Right in the last position ends the edit",
         1,
         3,
         "abc",
         {key::kRight, key::kRight, key::kRight},
         "abc",
         key::kRight,
         0},
        {"Right after typing the last character",
         1,
         2,
         "",
         {'a', 'b', key::kRight},
         "ab",
         key::kRight,
         0},
        {"file name field upper-cases",
         2,
         6,
         "",
         {'a', '1', 'z', 'q', key::kEnter},
         "A1ZQ  ",
         key::kEnter,
         0},
        {"required field name field upper-cases",
         -3,
         4,
         "",
         {'n', 'a', key::kEnter},
         "NA  ",
         key::kEnter,
         0},
        {"free text keeps the case", 1, 3, "", {'a', 'B', key::kEnter}, "aB ", key::kEnter, 0},
        {"case flag keeps a lower-case c", 4, 1, "", {'c', key::kEnter}, "c", key::kEnter, 0},
        {"required file name field upper-cases in insert mode",
         -2,
         3,
         "B",
         {key::kIns, 'a', key::kEnter},
         "AB ",
         key::kEnter,
         0},
        {"other keys only beep",
         1,
         3,
         "abc",
         {key::kEnd, key::kCtrlLeft, key::kCtrlRight, key::kUnknown, 1, 10, 127, 128, 200, 255,
          key::kEnter},
         "abc",
         key::kEnter,
         10},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the previous case's item, so the next field is item 1 again. The object itself
        // stays in place, and the F9 handler, which reaches it through the fixture, keeps working.
        forms = Forms{};
        // The backend lives through the whole loop and its count keeps growing, so each case
        // compares differences.
        const int beepsBefore = backend->beeps();
        EditOneField(c.kind, c.width, c.value, c.keys);
        EXPECT_EQ(forms.state.buffer, c.buffer);
        EXPECT_EQ(forms.state.exitCode, c.exitCode);
        EXPECT_EQ(backend->beeps() - beepsBefore, c.beeps);
        // An edit that ended too early would leave keys behind, and they would run into the next
        // case.
        EXPECT_TRUE(backend->scriptEmpty());
    }
}

TEST_F(EditorTest, EveryExitKeyEndsTheEditWithItsOwnCode) {
    // Left and Right are not in this list because they end an edit only at the edges of the field,
    // as the key table shows.
    const int exitKeys[] = {key::kTab,      key::kCtrlK,   key::kEnter,   key::kEsc,
                            key::kShiftTab, key::kHome,    key::kUp,      key::kPgUp,
                            key::kDown,     key::kPgDn,    key::kCtrlEnd, key::kCtrlPgDn,
                            key::kCtrlHome, key::kCtrlPgUp};
    for (int exitKey : exitKeys) {
        SCOPED_TRACE(exitKey);
        forms = Forms{};
        // x replaces the a in "ab", and the y after the ending key must stay unread.
        EditOneField(1, 4, "ab", {'x', exitKey, 'y'});
        EXPECT_EQ(forms.state.exitCode, exitKey);
        EXPECT_EQ(forms.state.buffer, "xb  ");
        // Reading the y also empties the queue for the next key, so the test stops here if
        // something else comes out.
        ASSERT_EQ(console::WaitForKey(), 'y') << "the edit read past its ending key";
    }
}

struct CursorCase {
    const char* what;
    std::vector<int> keys;  // pressed before the cursor is looked at
    int column;
    int start;
};

TEST_F(EditorTest, CursorStandsAtThePositionWithTheShapeOfTheMode) {
    // The column is 20 plus the number of characters passed: three typed into the three-cell field
    // give 23, one past its last cell, 22. Insert mode starts the cursor at 1 instead of 13, and
    // the second Ins puts 13 back.
    const CursorCase cases[] = {
        {"start of an edit", {}, 20, 13},
        {"after two characters", {'a', 'b'}, 22, 13},
        {"insert mode", {key::kIns}, 20, 1},
        {"right of the last cell", {'a', 'b', 'c'}, 23, 13},
        {"back to overwrite", {key::kIns, 'a', key::kIns}, 21, 13},
    };
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(c.what);
        forms = Forms{};
        console::Cursor seen;
        // The cursor has to be looked at while the edit is waiting, which the handler makes
        // possible. It is armed anew in each round because it refers to the variable seen of that
        // round.
        console::ArmFunctionKey(console::FunctionKey::kF1,
                                [&] { seen = console::CurrentScreen().cursor; });
        AddItem("", "U", 6, 20, 3, 1);
        forms.state.currentItem = 1;
        Press(c.keys);
        // F1 comes after the case's keys, so the handler sees the position they led to; Esc then
        // ends the edit.
        backend->PressFunction(console::FunctionKey::kF1);
        backend->Press(key::kEsc);
        EditField(forms);
        EXPECT_EQ(seen.row, 6);
        EXPECT_EQ(seen.column, c.column);
        EXPECT_TRUE(seen.visible);
        EXPECT_EQ(seen.start, c.start);
        EXPECT_EQ(seen.stop, 15);
    }
}

TEST_F(EditorTest, FieldIsHighlightedWhileEditedAndPlainAfterwards) {
    std::string during;
    console::ArmFunctionKey(console::FunctionKey::kF1, [&] { during = Colours(6, 20, 4); });
    // Queued ahead of the Tab that EditOneField adds, which makes the order a, b, F1, Tab.
    backend->Type("ab");
    backend->PressFunction(console::FunctionKey::kF1);
    EditOneField(1, 4, "", {key::kTab});
    // Code U is plain at 1/0, and its highlight is the bright 9/0.
    EXPECT_EQ(during, "9/0");
    EXPECT_EQ(Cells(6, 20, 4), "ab  ");
    EXPECT_EQ(Colours(6, 20, 4), "1/0");
    EXPECT_EQ(CurrentColours(), "7/0");
    EXPECT_FALSE(console::CurrentScreen().cursor.visible);
}

TEST_F(EditorTest, ContinueKeyDuringTheWaitEndsWith1081AndKeepsTheHighlight) {
    AddItem("", "R", 6, 20, 4, 1);
    forms.state.currentItem = 1;
    forms.state.buffer = "abc";
    backend->Type("x");
    backend->PressFunction(console::FunctionKey::kF9);
    backend->Type("y");
    // F9 delivers no key. The fixture's handler sets continueFlag, and the edit, finding it set
    // during the wait, ends as if PgDn had been pressed.
    EditField(forms);
    EXPECT_EQ(forms.state.exitCode, key::kPgDn);
    EXPECT_EQ(forms.state.buffer, "xbc ");
    EXPECT_EQ(Cells(6, 20, 4), "xbc ");
    // The bright form of R's 0/7. Unlike the Tab ending above, this one does not paint the field
    // plain again.
    EXPECT_EQ(Colours(6, 20, 4), "8/15");
    EXPECT_EQ(console::WaitForKey(), 'y');
}

}  // namespace
}  // namespace forms
