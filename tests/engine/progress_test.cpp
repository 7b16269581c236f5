/*
 * Checks the progress display by drawing it on a headless screen and reading cells back from the
 * screen model. A test calls Paint first, which draws the labels, the ruler and the starting
 * values, then reports progress through ShowRecordRead and ShowChanged. The display object carries
 * state from one call to the next, so the order of calls matters, and a second Paint starts a new
 * pass. The clock comes from the backend, which lets a test set the time before each draw. The
 * last three tests check the text helpers directly, without a screen.
 */
#include "engine/progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "console/console.h"
#include "console/headless.h"

namespace {

// The bytes of cells (row, column) onwards, as stored in the screen model.
std::string Cells(int row, int column, int length) {
    // Rows and columns count from 1. The text is compared byte by byte, so drawing characters
    // above 127 match the escapes in the expected strings.
    std::string text;
    for (int c = column; c < column + length; ++c) {
        text += static_cast<char>(console::CurrentScreen().at(row, c).ch);
    }
    return text;
}

class ProgressScreen : public ::testing::Test {
  protected:
    // The order of the members matters: backend_ is set first, then wrapped and handed to
    // session_, which is constructed from it.
    ProgressScreen() : backend_(new console::HeadlessBackend), session_(Own(backend_)) {}
    static std::unique_ptr<console::Backend> Own(console::HeadlessBackend* b) {
        return std::unique_ptr<console::Backend>(b);
    }
    // Not owned here: the pointer is kept to set the clock, and must not be deleted by a test.
    console::HeadlessBackend* backend_;
    console::Session session_;
    engine::ProgressDisplay display_;
};

// 61 characters: one for the left end, then four groups of 14 plus a mark. The marks fall at
// positions 1, 16, 31, 46 and 61, which is 0, 25, 50, 75 and 100 percent.
const std::string kRuler = [] {
    std::string ruler = "\xc3";
    for (int quarter = 0; quarter < 4; ++quarter) {
        ruler += std::string(14, '\xc4') + (quarter < 3 ? "\xc5" : "\xb4");
    }
    return ruler;
}();

// A text expected at a row and column, with one colour pair for all its cells.
struct Placed {
    int row, column, fg, bg;
    std::string text;
};

TEST_F(ProgressScreen, PaintDrawsEveryTextAtItsPlaceInItsColours) {
    // Set before Paint, which shows this time as both the start and the current time.
    backend_->SetTime(13, 5, 9);
    engine::Paint(display_, 1234, "PHONES", 6, 2);
    // The values from row 10 to row 19 are right-aligned to end in column 57, such as six
    // characters from 52 or ten from 48. Row 11 has a label but no value, since no record has been
    // read yet.
    const Placed expected[] = {
        {1, 33, 0, 7, " SWAPWRIGHT "},
        {3, 1, 1, 0, "Search/Replace"},
        {5, 30, 7, 0, "Percent Completed"},
        {7, 9, 15, 0, kRuler},
        {8, 8, 15, 0, "0%"},
        {8, 23, 15, 0, "25%"},
        {8, 38, 15, 0, "50%"},
        {8, 53, 15, 0, "75%"},
        {8, 68, 15, 0, "100%"},
        {10, 21, 7, 0, "Maximum records:"},
        {10, 52, 7, 0, " 1,234"},
        {11, 21, 7, 0, "Records read:"},
        {12, 21, 7, 0, "Records changed:"},
        {12, 52, 7, 0, "     0"},
        {14, 21, 7, 0, "Database name:"},
        {14, 48, 7, 0, "    PHONES"},
        {15, 21, 7, 0, "Number of fields:"},
        {15, 56, 7, 0, " 6"},
        {16, 21, 7, 0, "Number of searches:"},
        {16, 55, 7, 0, "  2"},
        {18, 21, 7, 0, "Start time:"},
        {18, 47, 7, 0, " 1:05:09 PM"},
        {19, 21, 7, 0, "Current time:"},
        {19, 47, 7, 0, " 1:05:09 PM"},
        {24, 69, 0, 7, " F10: Quit "},
    };
    // The whole expected screen is built from blanks in 7/0, so a stray character or colour
    // outside the listed texts fails too.
    console::Screen model{};
    for (auto& cell : model.cells) cell = console::Cell{' ', 7, 0};
    for (const Placed& p : expected) {
        for (size_t i = 0; i < p.text.size(); ++i) {
            model.at(p.row, p.column + static_cast<int>(i)) =
                console::Cell{static_cast<uint8_t>(p.text[i]), static_cast<uint8_t>(p.fg),
                              static_cast<uint8_t>(p.bg)};
        }
    }
    const console::Screen& screen = console::CurrentScreen();
    for (int row = 1; row <= console::kRows; ++row) {
        for (int column = 1; column <= console::kColumns; ++column) {
            // Stops at the first wrong cell, as one shifted text would otherwise report a long run
            // of failures.
            ASSERT_EQ(screen.at(row, column), model.at(row, column))
                << "row " << row << " column " << column;
        }
    }
    EXPECT_FALSE(screen.cursor.visible);
    EXPECT_EQ(screen.fg, 7);
    EXPECT_EQ(screen.bg, 0);
}

// Gives the marker's position within the ruler, counted from 1, not its screen column: position 1
// is column 9 and position 61 is column 69.
int MarkerColumn() {
    const std::string row = Cells(7, 9, 61);
    EXPECT_EQ(std::count(row.begin(), row.end(), '\x04'), 1) << "exactly one marker";
    return static_cast<int>(row.find('\x04')) + 1;
}

TEST_F(ProgressScreen, MarkerMovesWithTheRecordsReadAndLeavesNoTrail) {
    engine::Paint(display_, 1000, "PHONES", 6, 2);
    const struct {
        int record;
        // The positions equal 60 * record / total, rounded, plus 1. Of 1000 records, 8 gives 0.48
        // and stays at 1, 9 gives 0.54 and moves to 2, and 992 gives 59.52 and already reaches 61.
        int position;
    } steps[] = {{1, 1}, {8, 1}, {9, 2}, {500, 31}, {992, 61}, {1000, 61}};
    for (const auto& step : steps) {
        engine::ShowRecordRead(display_, static_cast<int16_t>(step.record));
        EXPECT_EQ(MarkerColumn(), step.position) << "record " << step.record;
        // Apart from the marker, the ruler is clean.
        std::string ruler = Cells(7, 9, 61);
        // Puts back the one character the marker covers, so that a mark left behind at an earlier
        // position still shows up as a difference.
        ruler[step.position - 1] = kRuler[step.position - 1];
        EXPECT_EQ(ruler, kRuler);
    }
    EXPECT_EQ(Cells(11, 52, 6), " 1,000");
    // The marker stood on this cell for the first two steps, so the ruler character drawn back
    // there must have the ruler's colour again.
    EXPECT_EQ(console::CurrentScreen().at(7, 9).fg, 15);
}

// The ruler is drawn in its own colours; the values written after it moved stay in 7/0.
TEST_F(ProgressScreen, ValuesKeepTheirColoursAfterTheMarkerMoves) {
    engine::Paint(display_, 1000, "PHONES", 6, 2);
    engine::ShowRecordRead(display_, 9);  // the marker moves to position 2
    engine::ShowChanged(display_, 1);
    engine::ShowRecordRead(display_, 10);  // it stays
    const console::Screen& screen = console::CurrentScreen();
    EXPECT_EQ(MarkerColumn(), 2);
    // The marker at position 2 does not break the run: it has the same colours as the ruler.
    EXPECT_EQ(console::DumpColourRuns(screen, 7), "1-8 7/0, 9-69 15/0, 70-80 7/0");
    for (const int row : {11, 12, 19}) {
        EXPECT_EQ(console::DumpColourRuns(screen, row), "1-80 7/0") << "row " << row;
    }
    EXPECT_EQ(Cells(11, 52, 6), "    10");
    EXPECT_EQ(Cells(12, 52, 6), "     1");
}

// The largest values each field holds fill it exactly.
TEST_F(ProgressScreen, CountsAtTheTopOfTheirRangesFillTheirFields) {
    engine::Paint(display_, 32767, "PHONES", 48, 100);
    engine::ShowRecordRead(display_, 32767);
    engine::ShowChanged(display_, 32767);
    // Each check starts one column before its field, so the leading blank shows that the widest
    // value does not spill to the left.
    EXPECT_EQ(Cells(10, 51, 7), " 32,767");
    EXPECT_EQ(Cells(11, 51, 7), " 32,767");
    EXPECT_EQ(Cells(12, 51, 7), " 32,767");
    EXPECT_EQ(Cells(15, 55, 3), " 48");
    EXPECT_EQ(Cells(16, 54, 4), " 100");
    EXPECT_EQ(Cells(16, 58, 23), std::string(23, ' '));
    EXPECT_EQ(MarkerColumn(), 61);
}

// The marker's first move is straight to the end: 60 * 1 / 1 + 1 is 61.
TEST_F(ProgressScreen, SingleRecordPutsTheMarkerAtTheEnd) {
    engine::Paint(display_, 1, "PHONES", 6, 2);
    engine::ShowRecordRead(display_, 1);
    EXPECT_EQ(MarkerColumn(), 61);
}

TEST_F(ProgressScreen, ZeroRecordsShowNoMarkerAndNoRecordsRead) {
    engine::Paint(display_, 0, "PHONES", 6, 2);
    EXPECT_EQ(Cells(7, 9, 61), kRuler);
    EXPECT_EQ(Cells(10, 52, 6), "     0");
    // The label ends in column 33, so columns 34 to 80 cover the rest of the row.
    EXPECT_EQ(Cells(11, 34, 47), std::string(47, ' '));
}

TEST_F(ProgressScreen, UpdatesDrawCurrentTimeAndCounters) {
    backend_->SetTime(23, 59, 59);
    engine::Paint(display_, 3, "PHONES", 6, 2);
    // The clock passes midnight between the two draws: the start time must stay, while the current
    // time goes from PM to AM.
    backend_->SetTime(0, 0, 1);
    engine::ShowRecordRead(display_, 2);
    engine::ShowChanged(display_, 1);
    EXPECT_EQ(Cells(18, 47, 11), "11:59:59 PM");
    EXPECT_EQ(Cells(19, 47, 11), "12:00:01 AM");
    EXPECT_EQ(Cells(11, 52, 6), "     2");
    EXPECT_EQ(Cells(12, 52, 6), "     1");
}

// The counts go up by one at every record, and now and then jump (a test, a new pass): each
// shows what its value formats to, across every carry into a new digit and a comma.
TEST_F(ProgressScreen, CountsShowTheirValuesWhetherTheyGoUpByOneOrJump) {
    engine::Paint(display_, 32767, "PHONES", 6, 2);
    std::vector<int> shown;
    for (int value = 1; value <= 32767; ++value) shown.push_back(value);
    // Starting from 32767, these go down as well as up. 5 to 6 and 9999 to 10000 are steps of one
    // straight after a jump, the latter with a carry through every digit.
    for (const int jump : {999, 5, 6, 10000, 9999, 10000, 32767, 1}) shown.push_back(jump);
    for (const int value : shown) {
        const auto count = static_cast<int16_t>(value);
        engine::ShowRecordRead(display_, count);
        ASSERT_EQ(Cells(11, 52, 6), engine::FormatNumber(value, "#####,")) << "read " << value;
        engine::ShowChanged(display_, count);
        ASSERT_EQ(Cells(12, 52, 6), engine::FormatNumber(value, "#####,")) << "changed " << value;
    }
    // A new pass counts from the start again.
    engine::Paint(display_, 20, "PHONES", 6, 2);
    EXPECT_EQ(Cells(12, 52, 6), "     0");
    // Both counts last showed 1 before the repaint, so a value remembered from the old pass must
    // not keep this 1 from being written.
    engine::ShowRecordRead(display_, 1);
    engine::ShowChanged(display_, 1);
    EXPECT_EQ(Cells(11, 52, 6), "     1");
    EXPECT_EQ(Cells(12, 52, 6), "     1");
}

// The current time is written when the second it shows changes, and then only.
TEST_F(ProgressScreen, CurrentTimeFollowsTheClockToTheNearestSecond) {
    // 58.6 rounds to 59, which is the start time expected at every step below.
    backend_->SetTime(9, 59, 58.6);
    engine::Paint(display_, 10, "PHONES", 6, 2);
    const struct {
        int hours, minutes;
        double seconds;
        const char* shown;
    } steps[] = {
        {9, 59, 59.4, "09:59:59 AM"}, {9, 59, 59.5, "10:00:00 AM"}, {10, 0, 0.4, "10:00:00 AM"},
        {10, 0, 0.6, "10:00:01 AM"},  {9, 0, 0.0, "09:00:00 AM"},   {23, 59, 59.5, "12:00:00 AM"},
    };
    int16_t record = 0;
    // Rounding carries into minutes and hours: 9:59:59.5 shows 10:00:00, and 23:59:59.5 wraps to
    // 12:00:00 AM. One step sets the clock back an hour, and the display must follow.
    for (const auto& step : steps) {
        backend_->SetTime(step.hours, step.minutes, step.seconds);
        // Reading a record is what brings the shown time up to date.
        engine::ShowRecordRead(display_, ++record);
        EXPECT_EQ(Cells(19, 47, 11), step.shown) << step.seconds;
        EXPECT_EQ(Cells(18, 47, 11), "09:59:59 AM");
    }
}

TEST_F(ProgressScreen, LongDatabaseNameShowsItsLastTenCharacters) {
    engine::Paint(display_, 5, "C:\\DATA\\PHONEBOOK", 6, 2);
    EXPECT_EQ(Cells(14, 48, 10), "\\PHONEBOOK");
    // The seven characters cut from the front must not appear to the left of the field.
    EXPECT_EQ(Cells(14, 46, 2), "  ");
}

// Hours before noon keep their leading zero, while 13 to 21 become a blank and one digit, so each
// text is 11 characters wide. Hours 0 and 12 both show as 12.
TEST(ClockText, TwelveHourForm) {
    const struct {
        const char* timeOfDay;
        const char* shown;
    } cases[] = {
        {"00:00:00", "12:00:00 AM"}, {"01:02:03", "01:02:03 AM"}, {"09:59:59", "09:59:59 AM"},
        {"10:00:00", "10:00:00 AM"}, {"11:30:45", "11:30:45 AM"}, {"12:00:00", "12:00:00 PM"},
        {"13:00:00", " 1:00:00 PM"}, {"21:07:08", " 9:07:08 PM"}, {"22:10:00", "10:10:00 PM"},
        {"23:59:59", "11:59:59 PM"},
    };
    for (const auto& c : cases) EXPECT_EQ(engine::ClockText(c.timeOfDay), c.shown) << c.timeOfDay;
}

// The comma in the format takes up a place of its own: "#####," is six wide, which 32,767 fills
// exactly.
TEST(NumericFormats, RightAlignedWithThousandsSeparators) {
    const struct {
        int value;
        const char* format;
        const char* shown;
    } cases[] = {
        {0, "#####,", "     0"},     {999, "#####,", "   999"}, {1000, "#####,", " 1,000"},
        {32767, "#####,", "32,767"}, {6, "##", " 6"},           {48, "##", "48"},
        {2, "###", "  2"},           {100, "###", "100"},
    };
    for (const auto& c : cases) EXPECT_EQ(engine::FormatNumber(c.value, c.format), c.shown);
}

// The result has the requested width whether the text is shorter, longer or empty.
TEST(RightJustify, PadsOnTheLeftAndKeepsTheRightmostCharacters) {
    EXPECT_EQ(engine::RightJustify("AB", 5), "   AB");
    EXPECT_EQ(engine::RightJustify("ABCDEFG", 5), "CDEFG");
    EXPECT_EQ(engine::RightJustify("", 3), "   ");
}

}  // namespace
