// --report and --json: what each entry did, and the outcome for programs to read, parsed and
// compared with the files the same run writes.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "dbfile/item_file.h"
#include "run_fixture.h"

namespace replace_test {
namespace {

using Json = nlohmann::json;

const std::string kStreets = "Smith     12 Elmcrest #Jones     Oak         #";
const std::vector<std::string> kEntries = {"--entry", "STREET,C,Elmcrest,Ashdown",
                                           "--entry", "NAME,,Smiht,Smyth",
                                           "--entry", "STREET,,Oak,Oaktree Avenue"};

class BatchReportTest : public RunFixture {
  protected:
    // Writes the data file anew at every call, so a test can run several option sets in a row and
    // each starts from unchanged records.
    BatchResult Run(std::vector<std::string> options) {
        WriteFile("PHONES.DTA", kStreets);
        std::vector<std::string> arguments = {"--database", "PHONES"};
        arguments.insert(arguments.end(), kEntries.begin(), kEntries.end());
        arguments.insert(arguments.end(), options.begin(), options.end());
        return RunWithoutScreens(arguments);
    }

    // Json::parse throws on a line that is not JSON, an empty one included, so plain text mixed
    // into the output fails the test instead of being passed over.
    static std::vector<Json> Objects(const std::string& lines) {
        std::vector<Json> objects;
        std::istringstream text(lines);
        for (std::string line; std::getline(text, line);) objects.push_back(Json::parse(line));
        return objects;
    }
};

const std::string kSummaryEnd = ", no old-record file\n";

TEST_F(BatchReportTest, AReportLineForEachEntryWithItsChangesAndCuts) {
    const struct {
        std::vector<std::string> options;
        std::string out;
    } cases[] = {
        {{"--report", "-n"},
         "record 1, STREET: \"12 Elmcrest \" -> \"12 Ashdown  \"\n"
         "record 2, STREET: \"Oak         \" -> \"Oaktree Aven\" (cut)\n"
         "entry 1 (--entry 1): field STREET, flag \"C\", search \"Elmcrest\", replace "
         "\"Ashdown\", would change 1, cut 0\n"
         "entry 2 (--entry 2): field NAME, flag \"\", search \"Smiht\", replace \"Smyth\", "
         "would change 0, cut 0 (changed nothing)\n"
         "entry 3 (--entry 3): field STREET, flag \"\", search \"Oak\", replace \"Oaktree "
         "Avenue\", would change 1, cut 1\n"
         "records read 2, would change 2 (1 cut)\n"},
        {{"--report"},
         "entry 1 (--entry 1): field STREET, flag \"C\", search \"Elmcrest\", replace "
         "\"Ashdown\", changed 1, cut 0\n"
         "entry 2 (--entry 2): field NAME, flag \"\", search \"Smiht\", replace \"Smyth\", "
         "changed 0, cut 0 (changed nothing)\n"
         "entry 3 (--entry 3): field STREET, flag \"\", search \"Oak\", replace \"Oaktree "
         "Avenue\", changed 1, cut 1\n"
         "records read 2, changed 2 (1 cut)" +
             kSummaryEnd},
        {{"--report", "-q"},
         "entry 1 (--entry 1): field STREET, flag \"C\", search \"Elmcrest\", replace "
         "\"Ashdown\", changed 1, cut 0\n"
         "entry 2 (--entry 2): field NAME, flag \"\", search \"Smiht\", replace \"Smyth\", "
         "changed 0, cut 0 (changed nothing)\n"
         "entry 3 (--entry 3): field STREET, flag \"\", search \"Oak\", replace \"Oaktree "
         "Avenue\", changed 1, cut 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.size());
        const BatchResult result = Run(c.options);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");  // the report shows the entry that changed nothing
    }
}

// Each entry as it was asked for: its source (the search text file and the entry's number
// in it, or the --entry given), the search text as typed, whatever the case flag, and the
// replace text; read by each way a search text file is read.
TEST_F(BatchReportTest, AReportEchoesEachEntryAsTypedAndWhereItCameFrom) {
    WriteFile("S.TXT", "street,C,elmCREST,\"Ash, down\"\r\nNAME,,Jo\\nes,J\r\n\x1a");
    const std::string lines =
        "entry 1 (S.TXT:1): field STREET, flag \"C\", search \"elmCREST\", replace \"Ash, "
        "down\", would change 1, cut 0\n"
        "entry 2 (S.TXT:2): field NAME, flag \"\", search \"Jo\\\\nes\", replace \"J\", would "
        "change 0, cut 0 (changed nothing)\n"
        "entry 3 (--entry 1): field STREET, flag \"C\", search \"oak\", replace \"\", would "
        "change 1, cut 0\n";
    for (const std::vector<std::string>& way :
         {std::vector<std::string>{}, {"--utf8"}, {"--regex"}}) {
        SCOPED_TRACE(way.empty() ? "plain" : way[0]);
        WriteFile("PHONES.DTA", kStreets);
        std::vector<std::string> arguments = {"--database", "PHONES",        "--search", "S.TXT",
                                              "--entry",    "STREET,C,oak,", "--report", "-nq"};
        arguments.insert(arguments.end(), way.begin(), way.end());
        const BatchResult text = RunWithoutScreens(arguments);
        EXPECT_EQ(text.status, 0) << text.err;
        EXPECT_EQ(text.out.substr(text.out.find("entry 1 ")), lines);
        arguments.push_back("--json");
        const std::vector<Json> objects = Objects(RunWithoutScreens(arguments).out);
        ASSERT_EQ(objects.size(), 5u);
        EXPECT_EQ(objects[2], Json::parse(R"({"type":"entry","entry":1,"source":"S.TXT:1",
            "field":"STREET","flag":"C","search":"elmCREST","replace":"Ash, down",
            "recordsChanged":1,"cut":0})"));
        EXPECT_EQ(objects[3]["search"], "Jo\\nes");
        EXPECT_EQ(objects[4]["source"], "--entry 1");
        EXPECT_EQ(objects[4]["search"], "oak");
        EXPECT_EQ(objects[4]["replace"], "");
    }
}

TEST_F(BatchReportTest, WithoutAReportAnEntryThatChangedNothingIsWarnedOf) {
    const BatchResult result = Run({});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "records read 2, changed 2 (1 cut)" + kSummaryEnd);
    EXPECT_EQ(result.err,
              "swapwright: warning: --entry 'NAME,,Smiht,Smyth' changed no record (search text "
              "\"Smiht\")\n");
    // A single entry that changes nothing: the summary says so already.
    WriteFile("PHONES.DTA", kStreets);
    const BatchResult single =
        RunWithoutScreens({"--database", "PHONES", "--entry", "NAME,,Smiht,Smyth"});
    EXPECT_EQ(single.err, "");
}

// The objects tell what the run wrote: each change is the record's field in the old-record
// file before and in the data file after, and the summary holds the summary line's figures.
TEST_F(BatchReportTest, JsonObjectsParsedAgreeWithTheFilesTheRunWrites) {
    const BatchResult result = Run({"--json", "--report", "--old", "PHONES.OLD"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const std::vector<Json> objects = Objects(result.out);
    ASSERT_EQ(objects.size(), 6u) << result.out;

    const std::string data = ReadFile("PHONES.DTA");
    dbfile::ItemFile log = dbfile::OpenItemFileForReading("PHONES.OLD");
    for (size_t i = 0; i < 2; ++i) {
        const Json& change = objects[i];
        SCOPED_TRACE(change.dump());
        EXPECT_EQ(change["type"], "change");
        const int record = change["record"];
        EXPECT_EQ(dbfile::ReadIntegerItem(log), record);
        const std::string image = dbfile::ReadTextItem(log);
        const size_t start = static_cast<size_t>(record - 1) * 23;
        EXPECT_EQ(change["field"], "STREET");
        EXPECT_EQ(change["old"], image.substr(10, 12));
        EXPECT_EQ(change["new"], data.substr(start + 10, 12));
        EXPECT_FALSE(change.contains("same"));
    }
    EXPECT_TRUE(dbfile::AtEndOfData(log));
    EXPECT_EQ(objects[0]["entry"], 1);
    EXPECT_FALSE(objects[0].contains("cut"));
    EXPECT_EQ(objects[1]["entry"], 3);
    EXPECT_EQ(objects[1]["cut"], true);

    const int changed[] = {1, 0, 1};
    for (int i = 0; i < 3; ++i) {
        const Json& entry = objects[static_cast<size_t>(i) + 2];
        EXPECT_EQ(entry["type"], "entry");
        EXPECT_EQ(entry["entry"], i + 1);
        EXPECT_EQ(entry["recordsChanged"], changed[i]);
    }
    EXPECT_EQ(objects[2], Json::parse(R"({"type":"entry","entry":1,"source":"--entry 1",
        "field":"STREET","flag":"C","search":"Elmcrest","replace":"Ashdown","recordsChanged":1,
        "cut":0})"));
    EXPECT_EQ(objects[3]["search"], "Smiht");
    EXPECT_EQ(objects[3]["replace"], "Smyth");
    EXPECT_EQ(objects[4]["cut"], 1);
    EXPECT_EQ(objects[5], Json::parse(R"({"type":"summary","recordsRead":2,"recordsChanged":2,
        "sameText":0,"cut":1,"recordsNotUndoable":0,"oldRecordFile":"PHONES.OLD",
        "dryRun":false})"));
}

// Values are code page 437 text as Unicode, whatever bytes they hold: a quote, a backslash,
// a control byte and byte 0 come back as the glyphs a preview shows.
TEST_F(BatchReportTest, JsonValuesAreTheCodePage437TextAsUnicode) {
    // The explicit length keeps the byte 0 in the second name; built from a plain C string, that
    // record would stop after "Jones".
    WriteFile("PHONES.DTA", std::string("Sm\"th\\\x01\x82 12 Elmcrest #", 23) +
                                std::string("Jones\0    Oak         #", 23));
    const BatchResult result = RunWithoutScreens({"--database", "PHONES", "--entry", "NAME,,S,T",
                                                  "--entry", "NAME,,Jones,J\"", "--json", "-n"});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<Json> objects = Objects(result.out);
    ASSERT_EQ(objects.size(), 3u) << result.out;
    // The first name and its blank take nine bytes, so the 1 of the house number is the tenth and
    // shows up in NAME.
    EXPECT_EQ(objects[0]["old"], "Sm\"th\\\u263a\u00e9 1");
    EXPECT_EQ(objects[0]["new"], "Tm\"th\\\u263a\u00e9 1");
    EXPECT_EQ(objects[1]["old"], "Jones\u2400    ");
    // The replace text is three characters shorter than "Jones": the rest of the field, byte 0
    // included, moves left and three more blanks fill its end.
    EXPECT_EQ(objects[1]["new"], "J\"\u2400       ");
    EXPECT_EQ(objects[2]["type"], "summary");
    EXPECT_EQ(objects[2]["dryRun"], true);
    EXPECT_EQ(objects[2]["oldRecordFile"], nullptr);
    EXPECT_EQ(ReadFile("PHONES.DTA").substr(0, 1), "S");
}

// A run's lines go out in blocks: thousands of changes, far more than one block, each come out
// once and in the order of the records, with the summary last.
TEST_F(BatchReportTest, JsonLinesOfALongRunComeOutEachOnceInOrder) {
    constexpr int kRecordCount = 3000;
    std::string data;
    for (int i = 0; i < kRecordCount; ++i) data += "Smith     12 Elmcrest #";
    WriteFile("PHONES.DTA", data);
    const BatchResult result = RunWithoutScreens(
        {"--database", "PHONES", "--entry", "STREET,,Elmcrest,Ashdown", "--json", "-n"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Guards the test itself: the output must pass three times 64 KiB, 196,608 bytes, or the
    // checks of order below would prove little about output in blocks.
    ASSERT_GT(result.out.size(), 3u * 64 * 1024);
    const std::vector<Json> objects = Objects(result.out);
    ASSERT_EQ(objects.size(), kRecordCount + 1u);
    for (int i = 0; i < kRecordCount; ++i) {
        // A line lost, doubled or out of place shows at the first record it concerns, and ASSERT
        // stops there instead of reporting thousands of failures.
        ASSERT_EQ(objects[static_cast<size_t>(i)]["record"], i + 1);
        ASSERT_EQ(objects[static_cast<size_t>(i)]["new"], "12 Ashdown  ");
    }
    EXPECT_EQ(objects.back()["type"], "summary");
    EXPECT_EQ(objects.back()["recordsChanged"], kRecordCount);
}

// A run holds each change's line until its record is written behind its barrier (here one
// after the first block read ahead, then the end): the short lines of the first barrier, too
// few to be written at once, still come before the long ones of the second, and the run's
// change lines are those of the dry run, which tells each change as it finds it.
TEST_F(BatchReportTest, JsonLinesHeldForTheirBarrierComeOutInTheOrderOfTheRecords) {
    constexpr int kRecordCount = 1200;     // 294 KB: a block of 256 KB and a bit
    constexpr int kShortChanges = 700;     // 171 KB of records, their lines under 64 KB
    constexpr int kFirstBlockEnds = 1070;  // the records of the first block
    constexpr size_t kNoteLength = 243;    // a record of 245 bytes, as long as can be logged
    WriteFile("PHONES.HDR", "A,1\r\nNOTE," + std::to_string(kNoteLength) + "\r\n\x1a");
    std::string data;
    for (int i = 0; i < kRecordCount; ++i) {
        data += i < kShortChanges ? 'S' : 'J';
        data += std::string(kNoteLength, i < kFirstBlockEnds ? 'a' : 'z') + "#";
    }
    WriteFile("PHONES.DTA", data);
    const std::vector<std::string> arguments = {"--database", "PHONES",    "--entry", "A,,S,T",
                                                "--entry",    "NOTE,,z,y", "--all",   "--json"};
    std::vector<std::string> dryRun = arguments;
    dryRun.push_back("-n");
    const BatchResult preview = RunWithoutScreens(dryRun);
    std::vector<std::string> logged = arguments;
    logged.insert(logged.end(), {"--old", "PHONES.OLD"});
    const BatchResult run = RunWithoutScreens(logged);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string summary = "{\"type\":\"summary\"";
    const std::string lines = run.out.substr(0, run.out.rfind(summary));
    ASSERT_TRUE(lines == preview.out.substr(0, preview.out.rfind(summary)))
        << "the run's change lines are not the dry run's";
    const std::vector<Json> objects = Objects(lines);
    const int changed = kShortChanges + kRecordCount - kFirstBlockEnds;
    ASSERT_EQ(objects.size(), static_cast<size_t>(changed));
    for (int i = 0; i < changed; ++i) {
        const int record = i < kShortChanges ? i + 1 : kFirstBlockEnds + (i - kShortChanges) + 1;
        ASSERT_EQ(objects[static_cast<size_t>(i)]["record"], record) << "line " << i;
    }
}

}  // namespace
}  // namespace replace_test
