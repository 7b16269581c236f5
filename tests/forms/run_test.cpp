// Running a form: moving between fields, refused values, finishing, nested runs.

#include "dbfile/database.h"
#include "form_fixture.h"

namespace forms {
namespace {

using testing_support::FormTest;
namespace key = console::key;

// Fields A (columns 10-14) and B (30-34) on row 3, C (12-16) on row 5, D (32-36) on row 7.
class RunTest : public FormTest {
  protected:
    // The title and the label take numbers too, so the fields are items 2, 3, 5 and 6, and moving
    // between them has to skip items of kind 0. The map is built last because it must cover all
    // the items.
    RunTest() {
        AddItem(" TITLE ", "R", 1, 30, 7, 0);
        a = AddItem("a", "U", 3, 10, 5, 1);
        b = AddItem("b", "U", 3, 30, 5, 1);
        AddItem("label between", "", 4, 8, 20, 0);
        c = AddItem("c", "U", 5, 12, 5, 1);
        d = AddItem("d", "U", 7, 32, 5, 1);
        BuildCellMap(forms);
    }

    int16_t Field(char name) const {
        return name == 'a' ? a : name == 'b' ? b : name == 'c' ? c : d;
    }

    // The item whose value begins with X.
    int16_t ItemMarkedX() const {
        // Gives 0 when nothing is marked, which cannot be mistaken for a field, since items count
        // from 1.
        for (int16_t i = 1; i <= forms.table.itemCount; ++i) {
            if (forms.table.items[i].text.starts_with("X")) return i;
        }
        return 0;
    }

    int16_t a = 0, b = 0, c = 0, d = 0;
};

struct MoveCase {
    const char* what;
    std::vector<int> toStart;  // keys that reach the field the move starts from
    int move;
    char expected;  // 'a' to 'd'
};

TEST_F(RunTest, EndingKeyChoosesTheNextFieldWithoutWrapping) {
    // Up and Down go by the first column of the field being left. From C, column 12 lies within
    // A's 10 to 14, so Up reaches A; from A, column 10 lies outside C's 12 to 16, so Down stays.
    // Up from D, column 32, passes over row 5, where C does not reach that far, and finds B at 30
    // to 34.
    const MoveCase cases[] = {
        {"Tab moves right", {}, key::kTab, 'b'},
        {"Enter goes on to the next row", {key::kTab}, key::kEnter, 'c'},
        {"Right from the last position", {}, key::kRight, 'b'},
        {"Tab on the last field stays", {key::kTab, key::kTab, key::kTab}, key::kTab, 'd'},
        {"Shift-Tab on the first field stays", {}, key::kShiftTab, 'a'},
        {"Shift-Tab goes to the row above from its end",
         {key::kTab, key::kTab},
         key::kShiftTab,
         'b'},
        {"Left in position 1", {key::kTab}, key::kLeft, 'a'},
        {"Up reaches a field over the first column", {key::kTab, key::kTab}, key::kUp, 'a'},
        {"Down from A misses C, which starts at 12", {}, key::kDown, 'a'},
        {"Up on the top row stays", {}, key::kUp, 'a'},
        {"Up from D reaches B, which covers column 32",
         {key::kTab, key::kTab, key::kTab},
         key::kUp,
         'b'},
        {"Down from B misses D, which starts at 32", {key::kTab}, key::kDown, 'b'},
        {"Down from C finds nothing", {key::kTab, key::kTab}, key::kDown, 'c'},
        {"Home goes to the first field", {key::kTab, key::kTab, key::kTab}, key::kHome, 'a'},
        {"Esc stays", {key::kTab}, key::kEsc, 'b'},
        {"Ctrl-K stays", {key::kTab}, key::kCtrlK, 'b'},
        {"PgUp stays", {key::kTab}, key::kPgUp, 'b'},
        {"Ctrl-Home stays", {key::kTab}, key::kCtrlHome, 'b'},
    };
    for (const MoveCase& m : cases) {
        SCOPED_TRACE(m.what);
        // The previous case left its X and padded values in the table, and an old X would be found
        // in place of the new one.
        for (char name : {'a', 'b', 'c', 'd'})
            forms.table.items[Field(name)].text = std::string(1, name);
        std::vector<int> keys = m.toStart;
        // Right leaves a field only from its last position. The fields are five wide, so four
        // presses reach position 5 and the move itself is the fifth.
        if (m.move == key::kRight) keys.insert(keys.end(), 4, key::kRight);
        keys.push_back(m.move);
        // The X lands in position 1 of the field the move led to, and PgDn then finishes the form,
        // which stores it in the table.
        keys.push_back('X');
        keys.push_back(key::kPgDn);
        Press(keys);
        RunForm(forms);
        EXPECT_EQ(ItemMarkedX(), Field(m.expected));
        EXPECT_TRUE(backend->scriptEmpty());
    }
}

TEST_F(RunTest, RunPaintsEveryItemAndStartsInTheFirstField) {
    std::string titleColours, fieldColours;
    console::Cursor seen;
    console::ArmFunctionKey(console::FunctionKey::kF1, [&] {
        seen = console::CurrentScreen().cursor;
        titleColours = Colours(1, 30, 7);
        fieldColours = Colours(3, 10, 5);
    });
    // Queued first, so the handler sees the form as it stands before a key has been read.
    backend->PressFunction(console::FunctionKey::kF1);
    backend->Press(key::kPgDn);
    RunForm(forms);
    EXPECT_EQ(seen.row, 3);
    EXPECT_EQ(seen.column, 10);
    EXPECT_EQ(titleColours, "0/7");
    EXPECT_EQ(fieldColours, "9/0");
    EXPECT_EQ(Cells(1, 30, 7), " TITLE ");
    EXPECT_EQ(Cells(4, 8, 20), "label between       ");
    EXPECT_EQ(Cells(7, 32, 5), "d    ");
    EXPECT_EQ(Colours(3, 10, 5), "1/0");
    // Editing a field fills its value out to the width even if nothing was typed. D is shown
    // padded on the screen, but its text in the table stays as it was.
    EXPECT_EQ(forms.table.items[a].text, "a    ");
    EXPECT_EQ(forms.table.items[d].text, "d") << "a field never entered keeps its text";
    EXPECT_EQ(CurrentColours(), "7/0");
}

TEST_F(RunTest, ContinueKeyFinishesTheForm) {
    backend->Type("Q");
    backend->Press(key::kTab);
    backend->Type("R");
    // The flag set by F9 ends the edit of B with the code of PgDn, which finishes the form, so S
    // must be left unread.
    backend->PressFunction(console::FunctionKey::kF9);
    backend->Type("S");
    RunForm(forms);
    EXPECT_EQ(forms.state.finishedCode, key::kPgDn);
    EXPECT_EQ(forms.table.items[a].text, "Q    ");
    EXPECT_EQ(forms.table.items[b].text, "R    ");
    EXPECT_EQ(Colours(3, 30, 5), "9/0") << "the field F9 ended keeps its highlight";
    EXPECT_EQ(console::WaitForKey(), 'S');
}

class ValueTest : public FormTest {
  protected:
    // The form holds a pointer to this table. Assigning a fresh Forms would lose it, so a test
    // here that reuses the form resets only the item count.
    ValueTest() {
        fields.fields = {{"NAME", 20}, {"CITY", 15}};
        fields.fieldCount = 2;
        forms.fields = &fields;
    }
    dbfile::FieldTable fields;
};

// The sign of kind says whether a value is required: blanks are refused for -4 but accepted for 4.
// The absolute value selects the check.
struct RefusalCase {
    int kind;
    const char* typed;
    const char* message;
    const char* fix;  // typed over the refused value from position 1
    const char* stored;
};

TEST_F(ValueTest, RefusedValueShowsItsMessageAndKeepsTheUserOnTheField) {
    // Typed letters reach the check in upper case for kinds 2 and 3, so "i:x" is reported as
    // 'I:X'. The fix replaces only as many characters as it has: "MY_" over "MY FILE" gives
    // "MY_FILE", and "CITY " needs its blank to wipe out the S of "NAMES". Stored values are
    // filled out to the field's 12 cells.
    const RefusalCase cases[] = {
        {-1, "", "This field is required.", "x", "x           "},
        {-4, "   ", "This field is required.", "C", "C           "},
        {2, "i:x", "Sorry, file name invalid at: 'I:X'", "a", "A:X         "},
        {-2, "a:", "Sorry, file name invalid at: ''", "A:B", "A:B         "},
        {2, "my file", "Sorry, file name invalid at: ' FILE'", "MY_", "MY_FILE     "},
        {3, "names", "There is no field by that name.", "CITY ", "CITY        "},
        {-3, "nam", "There is no field by that name.", "NAME", "NAME        "},
        {4, "c", "Please enter 'C' or nothing at all.", "C", "C           "},
        {4, "CC", "Please enter 'C' or nothing at all.", "  ", "            "},
    };
    for (const RefusalCase& r : cases) {
        SCOPED_TRACE(std::string("kind ") + std::to_string(r.kind) + " value '" + r.typed + "'");
        forms.table.itemCount = 0;
        const int16_t field = AddItem("", "U", 4, 10, 12, r.kind);
        const int16_t next = AddItem("", "U", 6, 10, 5, 1);
        BuildCellMap(forms);
        console::Clear();
        const int beepsBefore = backend->beeps();

        std::string message, messageColours;
        int16_t stayedOn = 0;
        // The message is gone by the time RunForm returns, so it has to be read while the form
        // waits after the refusal.
        console::ArmFunctionKey(console::FunctionKey::kF1, [&] {
            message = Cells(25, 1, 40);
            messageColours = Colours(25, 1, static_cast<int>(std::string_view(r.message).size()));
            stayedOn = forms.state.currentItem;
        });
        backend->Type(r.typed);
        // This Tab is refused and leaves the user on the field. The second Tab, after the fix, is
        // accepted and moves on, and PgDn finishes from the next field.
        backend->Press(key::kTab);
        backend->PressFunction(console::FunctionKey::kF1);
        backend->Type(r.fix);
        backend->Press(key::kTab);
        backend->Press(key::kPgDn);
        RunForm(forms);

        EXPECT_EQ(message, (r.message + std::string(40, ' ')).substr(0, 40));
        EXPECT_EQ(messageColours, "17/0");
        EXPECT_EQ(backend->beeps() - beepsBefore, 1);
        EXPECT_EQ(stayedOn, field);
        EXPECT_EQ(forms.table.items[field].text, r.stored);
        // The blanks show that the next field was edited, since a field never entered would keep
        // its empty text.
        EXPECT_EQ(forms.table.items[next].text, "     ") << "the fixed value moved on by Tab";
        EXPECT_EQ(Cells(25, 1, 79), std::string(79, ' '));
        EXPECT_EQ(Colours(25, 1, 79), "7/0");
    }
}

TEST_F(ValueTest, EmptyRequiredFieldCannotBeFinishedByPgDnOrContinue) {
    const int16_t field = AddItem("", "U", 4, 10, 8, -1);
    BuildCellMap(forms);
    backend->Press(key::kPgDn);
    // A refused F9 must not leave its flag set, or the next wait would end before "ok" is read.
    // Together with the refused PgDn it makes the two beeps expected below.
    backend->PressFunction(console::FunctionKey::kF9);
    backend->Type("ok");
    backend->Press(key::kPgDn);
    RunForm(forms);
    EXPECT_EQ(backend->beeps(), 2);
    EXPECT_EQ(forms.table.items[field].text, "ok      ");
    EXPECT_TRUE(backend->scriptEmpty());
}

struct ValidateCase {
    int kind;
    const char* value;
    bool passes;
};

TEST_F(ValueTest, ValuesPassOrFailByKind) {
    // These values do not pass through the editor, so nothing upper-cases them and "city" and "c"
    // fail. Blanks around a value are ignored, as in " NAME  ", but blanks inside it are not, as
    // in "NA ME".
    const ValidateCase cases[] = {
        {0, "", true},         {-1, "", false},      {-1, "  ", false},   {1, "  ", true},
        {1, "anything", true}, {2, "  ", true},      {-2, "A:X.Y", true}, {2, "  A.TXT ", true},
        {2, "A*", false},      {3, " NAME  ", true}, {3, "CITY", true},   {3, "city", false},
        {3, "NA ME", false},   {-3, "", false},      {3, "", true},       {4, "C", true},
        {4, " C ", true},      {4, "c", false},      {4, "Y", false},     {-4, "C", true},
    };
    for (const ValidateCase& v : cases) {
        SCOPED_TRACE(std::string("kind ") + std::to_string(v.kind) + " value '" + v.value + "'");
        const int beepsBefore = backend->beeps();
        EXPECT_EQ(ValidateItem(forms, v.value, static_cast<int16_t>(v.kind)), v.passes);
        EXPECT_EQ(backend->beeps() - beepsBefore, v.passes ? 0 : 1)
            << "a message comes with each failure";
    }
}

TEST_F(ValueTest, FieldNameFailsWithoutADatabase) {
    // NAME would pass with the fixture's table; with no table there is nothing it could match.
    forms.fields = nullptr;
    EXPECT_FALSE(ValidateItem(forms, "NAME", 3));
}

// Code 0 means the name is accepted, 1 a refused drive letter, 2 that no name follows, and 3 a
// character that does not fit. For 1, rest is the whole value; for 3, it starts at the first
// character that does not fit; otherwise it is empty.
struct FileNameCase {
    const char* value;
    int code;
    const char* rest;
};

TEST(CheckFileNameTest, CodesAndRests) {
    const FileNameCase cases[] = {
        {"A:\\DATA\\PHONES.DTA", 0, ""},
        {"NAME.", 0, ""},
        {"\\..\\..\\X", 0, ""},
        {"H:PHONES", 0, ""},
        {"$&#%'()-.@^{", 0, ""},
        {"}~`!_", 0, ""},
        {"..\\X", 3, ".\\X"},
        {"A:", 2, ""},
        {"", 2, ""},
        {"I:X", 1, "I:X"},
        {"a:X", 1, "a:X"},
        {"ABCDEFGHI", 3, "I"},
        {"A.BCDE", 3, "E"},
        {"MY FILE", 3, " FILE"},
        {"NAME.T*", 3, "*"},
        {"name", 3, "name"},
        {"A:DIR\\", 0, ""},
        {"DIR\\..X", 3, ".X"},
        {"12345678\\ABCDEFGHI.TXT", 3, "I.TXT"},
        {"A.B.C", 3, ".C"},
        {"X\xC4", 3, "\xC4"},
    };
    for (const FileNameCase& f : cases) {
        SCOPED_TRACE(f.value);
        const FileNameCheck check = CheckFileName(f.value);
        EXPECT_EQ(check.code, f.code);
        EXPECT_EQ(check.rest, f.rest);
    }
}

TEST_F(FormTest, FormWithoutFieldsIsOnlyPainted) {
    AddItem("First", "U", 2, 1, 5, 0);
    AddItem("Second", "", 3, 1, 6, 0);
    BuildCellMap(forms);
    // Stays queued, because with no field to edit RunForm has to return right after painting.
    backend->Press('k');
    RunForm(forms);
    EXPECT_EQ(Cells(2, 1, 5), "First");
    EXPECT_EQ(Cells(3, 1, 6), "Second");
    EXPECT_EQ(forms.map.at(2, 1), 0);
    EXPECT_EQ(console::WaitForKey(), 'k') << "a form without fields reads no key";
}

// A help handler as the screens have it: keep the value being typed, show the help, run the
// form again on the same state.
class NestedRunTest : public RunTest {
  protected:
    NestedRunTest() {
        console::ArmFunctionKey(console::FunctionKey::kF1, [this] {
            // The nested run works from the table, so the value being typed must be stored there
            // first or it would be lost.
            forms.table.items[forms.state.currentItem].text = forms.state.buffer;
            // Read before the nested RunForm, so it gives the depth of the run that was
            // interrupted, 1 for the outer one.
            depthSeen = std::max(depthSeen, static_cast<int>(forms.state.runDepth));
            console::Clear();
            RunForm(forms);
        });
    }
    int depthSeen = 0;
};

struct NestedCase {
    const char* what;
    std::vector<int> nestedKeys;  // after F1 in field B
    bool endWithContinue;         // F9 instead of PgDn
    const char* bText;
    const char* dText;
    const char* dColours;  // the field the nested run ended on
};

TEST_F(NestedRunTest, HelpRunsTheFormAgainAndTheInterruptedRunFinishesWithIt) {
    // The nested run starts in the first field again, so three Tabs lead to D and one to B. In the
    // last case M goes over the stored "bb" and gives "Mb". After F9 the field it ended on keeps
    // its highlight, so D shows 9/0, and the interrupted run must not paint it plain.
    const NestedCase cases[] = {
        {"ended by PgDn", {key::kTab, key::kTab, key::kTab, 'N'}, false, "bb   ", "N    ", "1/0"},
        {"ended by F9", {key::kTab, key::kTab, key::kTab, 'N'}, true, "bb   ", "N    ", "9/0"},
        {"ended by PgDn in the field of the help", {key::kTab, 'M'}, false, "Mb   ", "d", "1/0"},
    };
    for (const NestedCase& n : cases) {
        SCOPED_TRACE(n.what);
        // The earlier case changed these two texts, and both are compared below.
        forms.table.items[b].text = "b";
        forms.table.items[d].text = "d";
        depthSeen = 0;
        std::vector<int> keys = {key::kTab, 'b', 'b'};
        Press(keys);
        backend->PressFunction(console::FunctionKey::kF1);
        Press(n.nestedKeys);
        if (n.endWithContinue) {
            backend->PressFunction(console::FunctionKey::kF9);
        } else {
            backend->Press(key::kPgDn);
        }
        backend->Type("Z");  // must stay queued: nothing is read after the nested run ends
        RunForm(forms);

        // The interrupted run still holds its own older buffer for B and must not write it back
        // over what the nested run stored.
        EXPECT_EQ(forms.table.items[b].text, n.bText);
        EXPECT_EQ(forms.table.items[d].text, n.dText);
        EXPECT_EQ(Colours(7, 32, 5), n.dColours);
        EXPECT_EQ(Cells(3, 30, 5), n.bText);
        EXPECT_EQ(forms.state.finishedCode, key::kPgDn);
        EXPECT_EQ(depthSeen, 1);
        EXPECT_EQ(forms.state.runDepth, 0);
        EXPECT_EQ(console::WaitForKey(), 'Z');
    }
}

// Keys typed on a help screen, which reads none, go to the form shown after it; what is left
// over when that nested run ends is kept for the next edit instead of being typed into the
// interrupted one.
TEST_F(RunTest, TypeAheadLeftByANestedRunGoesToTheNextEdit) {
    console::ArmFunctionKey(console::FunctionKey::kF1, [this] {
        forms.table.items[forms.state.currentItem].text = forms.state.buffer;
        // Cleared before the wait, since a flag left set would end the wait at once. F9 sets it
        // again, and it is still set when RunForm is called, so the run has to clear it before its
        // first edit.
        forms.state.continueFlag = 0;
        console::WaitUntil([this] { return forms.state.continueFlag != 0; });
        RunForm(forms);
    });
    backend->Press(key::kTab);
    backend->PressFunction(console::FunctionKey::kF1);
    // These keys arrive while the help waits for F9. The nested run then uses Tab, N and PgDn,
    // which leaves Z over.
    Press({key::kTab, 'N', key::kPgDn, 'Z'});
    backend->PressFunction(console::FunctionKey::kF9);
    RunForm(forms);
    EXPECT_EQ(forms.table.items[b].text, "N    ");
    EXPECT_EQ(forms.state.finishedCode, key::kPgDn);

    // The new run starts in A and reads the kept Z before this PgDn, so A, not the interrupted B,
    // receives it.
    backend->Press(key::kPgDn);
    RunForm(forms);
    EXPECT_EQ(forms.table.items[a].text, "Z    ");
    EXPECT_TRUE(backend->scriptEmpty());
}

}  // namespace
}  // namespace forms
