// A pass that puts each record's whole change to its caller before logging it: what is
// accepted is exactly what a pass without asking writes for that record, what is declined is
// neither logged nor written, and the changes accepted so far are on the disk while the caller
// waits.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "engine/record_pass.h"
#include "pass_run.h"
#include "record_files.h"
#include "sync_noting_ops.h"

namespace {

using testfiles::OldRecordFile;

const std::vector<int> kLengths = {10, 12};  // NAME, CITY: TL = 22

std::string Rec(const std::string& name, const std::string& city) {
    return testfiles::Record(kLengths, {name, city}, 'Z');
}

// Answers from a list, one per question, and what each question was told.
struct Answering : engine::PassEvents {
    std::function<bool(int record)> answer;
    std::function<void(int record, const std::function<void()>& settle)> whileAsked;
    std::vector<std::string> told;  // the changes told since the last question
    std::vector<std::vector<std::string>> questions;
    std::vector<int> asked;

    void RecordChanged(const engine::PassTotals& totals, const engine::SearchEntry& entry,
                       std::string_view before, std::string_view after) override {
        told.push_back(std::to_string(totals.recordsRead) + " " + entry.fieldName + " [" +
                       std::string(before) + "] [" + std::string(after) + "]");
    }
    bool ChangeAccepted(const engine::PassTotals& totals,
                        const std::function<void()>& settle) override {
        asked.push_back(totals.recordsRead);
        questions.push_back(told);
        told.clear();
        if (whileAsked) whileAsked(totals.recordsRead, settle);
        return answer(totals.recordsRead);
    }
};

struct Quit {};

class AskedPassTest : public ::testing::Test {
  protected:
    AskedPassTest() : session_(std::make_unique<console::HeadlessBackend>()) {
        testfiles::WriteFile(dir_ / "DB.HDR", "NAME,10\r\nCITY,12\r\n");
        fields_ = dbfile::ReadHeader(dir_ / "DB");
    }

    engine::PassSettings Settings(bool asking) const {
        engine::PassSettings settings =
            testsupport::PassSettingsFor(dir_ / "DB", fields_, list_, dir_ / "DB.OLD");
        settings.askBeforeEachChange = asking;
        settings.everyEntry = everyEntry_;
        settings.everyOccurrence = everyOccurrence_;
        return settings;
    }

    // The records after a pass without asking, one by one.
    std::vector<std::string> UnaskedResult(const std::vector<std::string>& records) {
        testfiles::WriteFile(dir_ / "DB.DTA", Join(records));
        std::filesystem::remove(dir_ / "DB.OLD");
        engine::PassEvents plain;
        engine::RunPass(Settings(false), plain);
        const std::string data = testfiles::ReadFile(dir_ / "DB.DTA");
        std::vector<std::string> result;
        for (size_t at = 0; at < data.size(); at += 23) result.push_back(data.substr(at, 23));
        return result;
    }

    static std::string Join(const std::vector<std::string>& records) {
        std::string all;
        for (const std::string& r : records) all += r;
        return all;
    }

    testfiles::TempDir dir_;
    console::Session session_;
    dbfile::FieldTable fields_;
    engine::SearchList list_;
    bool everyEntry_ = false;
    bool everyOccurrence_ = false;
};

// Seeded answers over records that change by one entry, by several (--every-entry) and at
// every occurrence (--all): each accepted record as the pass without asking leaves it, each
// declined one as it was, one old line for each accepted record, and the counts of the
// accepted only.
TEST_F(AskedPassTest, AcceptedRecordsAreWhatAPassWithoutAskingWritesTheRestAsTheyWere) {
    const std::vector<std::string> records = {Rec("Ann", "Oak Oak"),   Rec("Bea", "Pine"),
                                              Rec("Oak", "Oak"),       Rec("\\Oak", "Oak"),
                                              Rec("Cid", "Oakland"),   Rec("Dee", "Oak Elm Oak"),
                                              Rec("Oakes", "Elmwood"), Rec("Eve", "Elm"),
                                              Rec("Fay", "Oak"),       Rec("Gus", "Oak Oak Oak")};
    list_.entries = {{"CITY", "", "Oak", "Elm", 2},
                     {"CITY", "", "Elm", "Ash Tree Lane", 2},
                     {"NAME", "", "Oak", "Birch", 1}};
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (const auto& [everyEntry, everyOccurrence] :
         {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE("every entry " + std::to_string(everyEntry) + ", all " +
                         std::to_string(everyOccurrence) + ", round " + std::to_string(round));
            everyEntry_ = everyEntry;
            everyOccurrence_ = everyOccurrence;
            const std::vector<std::string> unasked = UnaskedResult(records);
            std::vector<bool> accepts(records.size() + 1);
            for (size_t n = 1; n <= records.size(); ++n) accepts[n] = random() % 2 == 0;

            testfiles::WriteFile(dir_ / "DB.DTA", Join(records));
            std::filesystem::remove(dir_ / "DB.OLD");
            Answering events;
            events.answer = [&accepts](int record) { return accepts[static_cast<size_t>(record)]; };
            const engine::PassTotals totals = engine::RunPass(Settings(true), events);

            std::string data;
            std::vector<std::pair<int, std::string>> lines;
            std::vector<int> changed;
            for (size_t n = 1; n <= records.size(); ++n) {
                const std::string& before = records[n - 1];
                if (unasked[n - 1] != before) changed.push_back(static_cast<int>(n));
                const bool accepted = unasked[n - 1] != before && accepts[n];
                data += accepted ? unasked[n - 1] : before;
                if (accepted) lines.push_back({static_cast<int>(n), before.substr(0, 22)});
            }
            EXPECT_EQ(events.asked, changed);
            EXPECT_EQ(testfiles::ReadFile(dir_ / "DB.DTA"), data);
            EXPECT_EQ(testfiles::ReadFile(dir_ / "DB.OLD"), OldRecordFile(lines));
            EXPECT_EQ(totals.recordsChanged, static_cast<int>(lines.size()));
            EXPECT_EQ(totals.recordsRead, static_cast<int>(records.size()));
        }
    }
}

// With every entry applied, one question per record, after every entry's change was told.
TEST_F(AskedPassTest, EachRecordIsAskedOnceAfterItsWholeChange) {
    list_.entries = {{"CITY", "", "Oak", "Elm", 2},
                     {"CITY", "", "Elm", "Ash", 2},
                     {"NAME", "", "Ann", "Bea", 1}};
    everyEntry_ = true;
    testfiles::WriteFile(dir_ / "DB.DTA", Rec("Ann", "Oak") + Rec("Cid", "Pine"));
    Answering events;
    events.answer = [](int) { return true; };
    engine::RunPass(Settings(true), events);
    const std::vector<std::vector<std::string>> questions = {
        {"1 CITY [Oak         ] [Elm         ]", "1 CITY [Elm         ] [Ash         ]",
         "1 NAME [Ann       ] [Bea       ]"}};
    EXPECT_EQ(questions, events.questions);
    EXPECT_EQ(testfiles::ReadFile(dir_ / "DB.DTA"), Rec("Bea", "Ash") + Rec("Cid", "Pine"));
}

// While the caller waits, settle puts the records accepted so far on the disk behind their
// lines; a quit thrown from the question writes them and leaves the asked record as it was.
TEST_F(AskedPassTest, SettledChangesAreOnTheDiskWhileAskingAndAQuitKeepsThem) {
    list_.entries = {{"CITY", "", "Oak", "Elm", 2}};
    const std::vector<std::string> records = {Rec("Ann", "Oak"), Rec("Bea", "Oak"),
                                              Rec("Cid", "Oak"), Rec("Dee", "Oak")};
    testfiles::WriteFile(dir_ / "DB.DTA", Join(records));
    Answering events;
    std::vector<std::string> dataWhileAsked, logWhileAsked;
    events.whileAsked = [&](int record, const std::function<void()>& settle) {
        settle();
        dataWhileAsked.push_back(testfiles::ReadFile(dir_ / "DB.DTA"));
        logWhileAsked.push_back(testfiles::ReadFile(dir_ / "DB.OLD"));
        if (record == 3) throw Quit{};
    };
    events.answer = [](int record) { return record != 2; };
    EXPECT_THROW(engine::RunPass(Settings(true), events), Quit);
    const std::string line1 = "1,\"" + records[0].substr(0, 22) + "\"\r\n";
    const std::string changed1 = Rec("Ann", "Elm");
    EXPECT_EQ(dataWhileAsked, (std::vector<std::string>{
                                  Join(records), changed1 + records[1] + records[2] + records[3],
                                  changed1 + records[1] + records[2] + records[3]}));
    EXPECT_EQ(logWhileAsked, (std::vector<std::string>{"", line1, line1}));
    EXPECT_EQ(testfiles::ReadFile(dir_ / "DB.DTA"),
              changed1 + records[1] + records[2] + records[3]);
    EXPECT_EQ(testfiles::ReadFile(dir_ / "DB.OLD"), OldRecordFile({{1, records[0].substr(0, 22)}}));
}

// Settling before a wait syncs the lines, then the data file they cover: a power cut while a
// person thinks loses nothing accepted.
TEST_F(AskedPassTest, SettlingSyncsTheLinesThenTheDataFile) {
    list_.entries = {{"CITY", "", "Oak", "Elm", 2}};
    testfiles::WriteFile(dir_ / "DB.DTA", Rec("Ann", "Oak") + Rec("Bea", "Oak"));
    testsupport::SyncNotingOps ops;
    Answering events;
    std::vector<std::string> syncsBySettling;
    events.whileAsked = [&](int record, const std::function<void()>& settle) {
        if (record != 2) return;
        ops.syncs.clear();
        settle();
        syncsBySettling = ops.syncs;
    };
    events.answer = [](int) { return true; };
    engine::RunPass(Settings(true), events, ops);
    EXPECT_EQ(syncsBySettling, (std::vector<std::string>{"DB.OLD", "DB.DTA"}));
}

}  // namespace
