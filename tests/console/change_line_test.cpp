// The change line of both programs: the text a person reads (plain and with the changed spans
// in colour), the JSON object a program reads, written into room made for it at once and so
// checked against the JSON library's line of the same object, and the spans a change marks.

#include "console/change_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <nlohmann/json.hpp>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "console/cp437.h"

namespace console {
// Spans printed as numbers where a comparison fails.
void PrintTo(const ChangedSpans& spans, std::ostream* out) {
    *out << "removed [" << spans.removed.begin << ", " << spans.removed.end << "), inserted ["
         << spans.inserted.begin << ", " << spans.inserted.end << ")";
}
}  // namespace console

namespace {

using console::ChangedSpans;
using console::FieldChange;

const std::string kRed(console::kRemovedColour), kGreen(console::kInsertedColour),
    kNormal(console::kNormalColour);

// The line as the JSON library writes the same object.
std::string LibraryLine(int record, const FieldChange& change) {
    nlohmann::ordered_json object = {{"type", "change"}, {"record", record}};
    object["field"] = console::VisibleText(change.field);
    if (change.entry > 0) object["entry"] = change.entry;
    object["old"] = console::VisibleText(change.before);
    object["new"] = console::VisibleText(change.after);
    if (change.sameText) object["same"] = true;
    if (change.cut) object["cut"] = true;
    return object.dump() + "\n";
}

FieldChange Change(std::string_view field, std::string_view before, std::string_view after,
                   int entry = 0) {
    FieldChange change;
    change.field = field;
    change.before = before;
    change.after = after;
    change.entry = entry;
    return change;
}

TEST(ChangeLine, TextAndJsonOfOneFieldsChange) {
    const std::string nul("Jo\0", 3);
    FieldChange same = Change("NAME", "Ann ", "Ann ", 3);
    same.sameText = true;
    FieldChange cut = Change("STREET", "Oak         ", "Oaktree Aven", 1);
    cut.cut = true;
    FieldChange both = same;
    both.cut = true;
    const struct {
        int record;
        FieldChange change;
        std::string text;
        std::string json;
    } cases[] = {
        {1, Change("STREET", "12 Elmcrest ", "12 Ashdown  ", 1),
         "record 1, STREET: \"12 Elmcrest \" -> \"12 Ashdown  \"",
         R"({"type":"change","record":1,"field":"STREET","entry":1,"old":"12 Elmcrest ",)"
         R"("new":"12 Ashdown  "})"},
        // RESTORA's change has no entry.
        {2, Change("CITY", "Oak", "Elm"), "record 2, CITY: \"Oak\" -> \"Elm\"",
         R"({"type":"change","record":2,"field":"CITY","old":"Oak","new":"Elm"})"},
        {7, same, "record 7, NAME: \"Ann \" -> \"Ann \" (same text)",
         R"({"type":"change","record":7,"field":"NAME","entry":3,"old":"Ann ","new":"Ann ",)"
         R"("same":true})"},
        {2, cut, "record 2, STREET: \"Oak         \" -> \"Oaktree Aven\" (cut)",
         R"({"type":"change","record":2,"field":"STREET","entry":1,"old":"Oak         ",)"
         R"("new":"Oaktree Aven","cut":true})"},
        {3, both, "record 3, NAME: \"Ann \" -> \"Ann \" (same text) (cut)",
         R"({"type":"change","record":3,"field":"NAME","entry":3,"old":"Ann ","new":"Ann ",)"
         R"("same":true,"cut":true})"},
        // The text escapes what would hide a value's ends; JSON has escapes of its own.
        {4, Change("NOTE", "say \"C:\\\"", nul, 2),
         "record 4, NOTE: \"say \\\"C:\\\\\\\"\" -> \"Jo\u2400\"",
         R"({"type":"change","record":4,"field":"NOTE","entry":2,"old":"say \"C:\\\"",)"
         "\"new\":\"Jo\u2400\"}"},
        {5, Change("N", "\x01\x82", "\x1b\x7f"),
         "record 5, N: \"\u263a\u00e9\" -> \"\u2190\u2302\"",
         "{\"type\":\"change\",\"record\":5,\"field\":\"N\",\"old\":\"\u263a\u00e9\",\"new\":"
         "\"\u2190\u2302\"}"},
        // Five digits of a record number, and the most an int holds.
        {10000, Change("N", "a", "b", 100), "record 10000, N: \"a\" -> \"b\"",
         R"({"type":"change","record":10000,"field":"N","entry":100,"old":"a","new":"b"})"},
        {32767, Change("N", "a", "b", 1), "record 32767, N: \"a\" -> \"b\"",
         R"({"type":"change","record":32767,"field":"N","entry":1,"old":"a","new":"b"})"},
        {INT_MAX, Change("N", "", "b", INT_MAX), "record 2147483647, N: \"\" -> \"b\"",
         R"({"type":"change","record":2147483647,"field":"N","entry":2147483647,"old":"",)"
         R"("new":"b"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(console::ChangeText(c.record, c.change), c.text);
        std::string line = "before\n";
        console::AppendChangeJson(line, c.record, c.change);
        EXPECT_EQ(line, "before\n" + c.json + "\n");
        EXPECT_EQ(line, "before\n" + LibraryLine(c.record, c.change));
    }
}

// RESTORA's line: every field of the record that changes, in the record's order.
TEST(ChangeLine, TextOfARecordsChangedFields) {
    const std::vector<FieldChange> fields = {Change("CITY", "Ashdown ", "Elmcrest"),
                                             Change("NOTE", "x  ", "   ")};
    EXPECT_EQ(console::ChangeText(1, fields),
              "record 1, CITY: \"Ashdown \" -> \"Elmcrest\", NOTE: \"x  \" -> \"   \"");
    EXPECT_EQ(console::ChangeText(1, fields, {true}),
              "record 1, CITY: \"" + kRed + "Ashdown" + kNormal + " \" -> \"" + kGreen +
                  "Elmcrest" + kNormal + "\", NOTE: \"" + kRed + "x" + kNormal + "  \" -> \"   \"");
}

TEST(ChangeLine, ChangedSpansLeaveOutWhatBothValuesShare) {
    const struct {
        std::string before, after;
        ChangedSpans spans;
    } cases[] = {
        // The padding blanks are no part of a change.
        {"12 Elmcrest Rd      ", "12 Ashdown Rd       ", {{3, 11}, {3, 10}}},
        {"Oak         ", "Oaktree Aven", {{3, 3}, {3, 12}}},
        {"Oaktree Aven", "Oak         ", {{3, 12}, {3, 3}}},
        {"Ann ", "Ann ", {{3, 3}, {3, 3}}},
        {"    ", "x   ", {{0, 0}, {0, 1}}},
        {"abc", "xyz", {{0, 3}, {0, 3}}},
        // Repeated bytes: what is shared at the start is not counted again at the end.
        {"aa  ", "aaa ", {{2, 2}, {2, 3}}},
        {"aaa ", "aa  ", {{2, 3}, {2, 2}}},
        // Every occurrence (--all), or entries one after the other (--every-entry): one span
        // from the first difference to the last, so that no change is left unmarked.
        {"Elm St, Elm Ave ", "Oak St, Oak Ave ", {{0, 11}, {0, 11}}},
        {"Smith J 12 Elm  ", "Smyth J 12 Oak  ", {{2, 14}, {2, 14}}},
        // Blanks inside a value count.
        {"a  b", "a b ", {{2, 3}, {2, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before + " -> " + c.after);
        EXPECT_EQ(console::FindChangedSpans(c.before, c.after), c.spans);
    }
}

TEST(ChangeLine, ColourMarksTheChangedSpansOnly) {
    const FieldChange street = Change("STREET", "12 Elmcrest Rd ", "12 Ashdown Rd  ", 1);
    EXPECT_EQ(console::ChangeText(3, street, {true}), "record 3, STREET: \"12 " + kRed +
                                                          "Elmcrest" + kNormal + " Rd \" -> \"12 " +
                                                          kGreen + "Ashdown" + kNormal + " Rd  \"");
    // An insertion only: nothing in the old value is marked; escapes stay outside the marks.
    FieldChange inserted = Change("N", "a\"b  ", "a\"\\xb");
    inserted.cut = true;
    EXPECT_EQ(console::ChangeText(1, inserted, {true}),
              "record 1, N: \"a\\\"b  \" -> \"a\\\"" + kGreen + "\\\\x" + kNormal + "b\" (cut)");
    // The same text: no mark at all.
    EXPECT_EQ(console::ChangeText(1, Change("N", "a ", "a "), {true}),
              "record 1, N: \"a \" -> \"a \"");
    // Spans a caller gives are marked as given, within the value.
    FieldChange given = Change("N", "abcd", "abxd");
    given.changed = ChangedSpans{{0, 1}, {3, 9}};
    EXPECT_EQ(console::ChangeText(1, given, {true}), "record 1, N: \"" + kRed + "a" + kNormal +
                                                         "bcd\" -> \"abx" + kGreen + "d" + kNormal +
                                                         "\"");
    // Without colour, given spans change nothing.
    EXPECT_EQ(console::ChangeText(1, given), "record 1, N: \"abcd\" -> \"abxd\"");
}

// Seeded: any record number, entry and bytes give the JSON library's line, and the coloured
// text less its colours is the plain text.
TEST(ChangeLine, AnyChangeIsTheLibrarysLineAndItsColoursComeOff) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> length(0, 24), byte(0, 255), number(0, 40000);
    const auto text = [&] {
        std::string value(static_cast<size_t>(length(random)), ' ');
        // Mostly blanks and a few letters, so that values share starts and ends.
        for (char& c : value)
            c = byte(random) < 128 ? " ab"[byte(random) % 3] : static_cast<char>(byte(random));
        return value;
    };
    std::string line;
    for (int i = 0; i < 2000; ++i) {
        const std::string field = text(), before = text(), after = text();
        FieldChange change = Change(field, before, after, number(random) % 120);
        change.sameText = byte(random) < 64;
        change.cut = byte(random) < 64;
        const int record = number(random);
        line.clear();
        console::AppendChangeJson(line, record, change);
        ASSERT_EQ(line, LibraryLine(record, change)) << testing::PrintToString(before);
        std::string coloured = console::ChangeText(record, change, {true});
        for (const std::string& mark : {kRed, kGreen, kNormal})
            for (size_t at; (at = coloured.find(mark)) != coloured.npos;)
                coloured.erase(at, mark.size());
        ASSERT_EQ(coloured, console::ChangeText(record, change)) << testing::PrintToString(before);
        const ChangedSpans spans = console::FindChangedSpans(before, after);
        ASSERT_EQ(before.substr(0, spans.removed.begin), after.substr(0, spans.inserted.begin));
        const std::string oldRest = before.substr(spans.removed.end);
        const std::string newRest = after.substr(spans.inserted.end);
        ASSERT_EQ(oldRest.substr(0, oldRest.find_last_not_of(' ') + 1),
                  newRest.substr(0, newRest.find_last_not_of(' ') + 1));
    }
}

}  // namespace
