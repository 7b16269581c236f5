// A power cut at any moment of a pass, or of RESTORA: the disk then holds each file as at its
// last sync plus any of the pages written since, and a new name only once its folder was
// synced. From every such state RESTORA (run again, for a restore that was cut) gives back
// the original data file byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>

#include "console/console.h"
#include "console/headless.h"
#include "dbfile/file_error.h"
#include "engine/record_pass.h"
#include "pass_files.h"
#include "pass_run.h"
#include "power_cut_ops.h"
#include "temp_dir.h"
#include "undo/restora.h"

namespace {

using testsupport::FileAtCut;
using testsupport::PowerCutOps;
using testsupport::PowerCutSnapshot;

struct Matching {
    const char* what;
    const char* name;
    bool patterns;
    bool everyOccurrence;
};

constexpr Matching kMatchings[] = {{"plain", "Plain", false, false},
                                   {"--regex", "Regex", true, false},
                                   {"--all", "All", false, true}};

constexpr int kRandomSubsets = 4;

// "" when the data file is the original, else where it first differs.
std::string Difference(const std::string& data, const std::string& original) {
    if (data == original) return "";
    const size_t at = static_cast<size_t>(
        std::mismatch(data.begin(), data.end(), original.begin(), original.end()).first -
        data.begin());
    return "the data file (" + std::to_string(data.size()) + " bytes, the original " +
           std::to_string(original.size()) + ") differs first in record " +
           std::to_string(at / robustness::kPeopleRecordLength + 1);
}

class PowerCut : public ::testing::Test {
  protected:
    PowerCut() : session_(std::make_unique<console::HeadlessBackend>()) {
        testsupport::WriteWholeFile(dir_ / "PEOPLE.HDR", robustness::kPeopleHeader);
        fields_ = dbfile::ReadHeader(dir_ / "PEOPLE");
        list_ = robustness::OldtownToNewville(fields_);
        // Three blocks read ahead, each written after its own lines.
        original_ = robustness::PeopleData(30000);
    }

    void FreshFiles() {
        testsupport::WriteWholeFile(dir_ / "PEOPLE.DTA", original_);
        std::filesystem::remove(dir_ / "PEOPLE.OLD");
    }

    // The pass as the programs run it; a pass cut by the snapshot runs on to its end, the
    // snapshot having kept the moment.
    void RunPass(const Matching& matching, PowerCutOps& ops) {
        std::optional<engine::PatternList> patterns;
        if (matching.patterns) patterns.emplace(list_);
        engine::PassSettings settings =
            testsupport::PassSettingsFor(dir_ / "PEOPLE", fields_, list_, dir_ / "PEOPLE.OLD");
        settings.patterns = patterns ? &*patterns : nullptr;
        settings.everyOccurrence = matching.everyOccurrence;
        engine::PassEvents noEvents;
        engine::RunPass(settings, noEvents, ops);
    }

    int Restore(dbfile::FileOps& ops = dbfile::SystemFileOps()) {
        std::ostringstream out, err;
        const int status =
            undo::RunRestora({dir_ / "PEOPLE", dir_ / "PEOPLE.OLD"}, out, err, false, ops);
        report_ = err.str();
        return status;
    }

    // Every way the snapshot's dirty pages may have reached the disk that these tests try:
    // none, all, each prefix of the old-record file's with every other page kept, and random
    // subsets; check(description) is run on the files each leaves.
    template <typename Check>
    void EveryPowerCutOf(const PowerCutSnapshot& snapshot, const Check& check) {
        const auto isLog = [](const FileAtCut& file) {
            return std::filesystem::path(file.path).filename() == "PEOPLE.OLD";
        };
        size_t logPages = 0;
        for (const FileAtCut& file : snapshot.files) {
            if (isLog(file)) logPages = file.dirty.size();
        }
        const auto leave = [&](const std::string& what, const testsupport::KeptPages& kept) {
            SCOPED_TRACE(what);
            testsupport::LeaveAsAfterPowerCut(snapshot, kept);
            check();
        };
        leave("no page kept", [](const FileAtCut&, size_t) { return false; });
        leave("every page kept", [](const FileAtCut&, size_t) { return true; });
        for (size_t prefix = 0; prefix < logPages; ++prefix) {
            leave("the first " + std::to_string(prefix) + " of the old-record file's " +
                      std::to_string(logPages) + " pages kept, every other page",
                  [&](const FileAtCut& file, size_t page) {
                      if (!isLog(file)) return true;
                      return static_cast<size_t>(
                                 std::distance(file.dirty.begin(), file.dirty.find(page))) < prefix;
                  });
        }
        for (int subset = 0; subset < kRandomSubsets; ++subset) {
            const unsigned seed = static_cast<unsigned>(snapshot.operation * 100 + subset);
            std::mt19937 random(seed);
            std::map<std::pair<std::string, size_t>, bool> chosen;
            leave("random pages kept, seed " + std::to_string(seed),
                  [&](const FileAtCut& file, size_t page) {
                      const auto key = std::make_pair(file.path, page);
                      const auto found = chosen.find(key);
                      if (found != chosen.end()) return found->second;
                      return chosen[key] = (random() & 1) != 0;
                  });
        }
    }

    testsupport::TempDir dir_;
    console::Session session_;
    dbfile::FieldTable fields_;
    engine::SearchList list_;
    std::string original_;
    std::string report_;
};

class PowerCutDuringAPass : public PowerCut, public ::testing::WithParamInterface<Matching> {};

TEST_P(PowerCutDuringAPass, AtEveryOperationTheRestoreGivesBackTheOriginal) {
    {
        const Matching& matching = GetParam();
        FreshFiles();
        PowerCutOps counting;
        RunPass(matching, counting);
        ASSERT_NE(testsupport::ReadWholeFile(dir_ / "PEOPLE.DTA"), original_)
            << "the pass changes records";
        std::printf("%s: %ld file operations, %ld syncs\n", matching.what, counting.calls(),
                    counting.syncs());
        for (long cut = 1; cut <= counting.calls() + 1; ++cut) {
            SCOPED_TRACE("power cut before operation " + std::to_string(cut) + " of " +
                         std::to_string(counting.calls()));
            FreshFiles();
            PowerCutOps ops;
            ops.SnapshotBefore(cut);
            RunPass(matching, ops);
            // After the last operation: the files as the pass left them, all synced.
            PowerCutSnapshot snapshot;
            if (ops.snapshot()) snapshot = *ops.snapshot();
            EveryPowerCutOf(snapshot, [&] {
                Restore();
                ASSERT_EQ(Difference(testsupport::ReadWholeFile(dir_ / "PEOPLE.DTA"), original_),
                          "")
                    << report_;
            });
            if (HasFatalFailure()) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Matchings, PowerCutDuringAPass, ::testing::ValuesIn(kMatchings),
                         [](const ::testing::TestParamInfo<Matching>& info) {
                             return std::string(info.param.name);
                         });

// A pass that asks before each change: some records declined, and the accepted ones settled
// on the disk now and then while a person would wait. At every operation the restore gives
// back the original, so waiting with changes settled risks no undo.
struct AskingNow : engine::PassEvents {
    bool ChangeAccepted(const engine::PassTotals& totals,
                        const std::function<void()>& settle) override {
        if (++questions % kSettleEvery == 0) settle();
        return totals.recordsRead % 7 != 0;
    }
    static constexpr int kSettleEvery = 1500;
    int questions = 0;
};

TEST_F(PowerCut, DuringAPassThatAsksTheRestoreGivesBackTheOriginalAtEveryOperation) {
    const auto run = [this](PowerCutOps& ops) {
        engine::PassSettings settings =
            testsupport::PassSettingsFor(dir_ / "PEOPLE", fields_, list_, dir_ / "PEOPLE.OLD");
        settings.askBeforeEachChange = true;
        AskingNow events;
        engine::RunPass(settings, events, ops);
    };
    FreshFiles();
    PowerCutOps counting;
    run(counting);
    ASSERT_TRUE(testsupport::ReadWholeFile(dir_ / "PEOPLE.DTA") != original_)
        << "the pass changes records";
    std::printf("asking: %ld file operations, %ld syncs\n", counting.calls(), counting.syncs());
    for (long cut = 1; cut <= counting.calls() + 1; ++cut) {
        SCOPED_TRACE("power cut before operation " + std::to_string(cut) + " of " +
                     std::to_string(counting.calls()));
        FreshFiles();
        PowerCutOps ops;
        ops.SnapshotBefore(cut);
        run(ops);
        PowerCutSnapshot snapshot;
        if (ops.snapshot()) snapshot = *ops.snapshot();
        EveryPowerCutOf(snapshot, [&] {
            Restore();
            ASSERT_EQ(Difference(testsupport::ReadWholeFile(dir_ / "PEOPLE.DTA"), original_), "")
                << report_;
        });
        if (HasFatalFailure()) return;
    }
}

// RESTORA never changes the old-record file: a restore cut by a power cut is finished by
// running it again.
TEST_F(PowerCut, ARestoreCutAtAnyOperationIsFinishedByRunningItAgain) {
    FreshFiles();
    PowerCutOps passOps;
    RunPass(kMatchings[0], passOps);
    const std::string changed = testsupport::ReadWholeFile(dir_ / "PEOPLE.DTA");
    const std::string log = testsupport::ReadWholeFile(dir_ / "PEOPLE.OLD");
    PowerCutOps counting;
    ASSERT_EQ(Restore(counting), 0) << report_;
    ASSERT_EQ(testsupport::ReadWholeFile(dir_ / "PEOPLE.DTA"), original_);
    for (long cut = 1; cut <= counting.calls(); ++cut) {
        SCOPED_TRACE("power cut before operation " + std::to_string(cut) + " of " +
                     std::to_string(counting.calls()));
        testsupport::WriteWholeFile(dir_ / "PEOPLE.DTA", changed);
        PowerCutOps ops;
        ops.SnapshotBefore(cut);
        Restore(ops);
        ASSERT_TRUE(ops.snapshot());
        EveryPowerCutOf(*ops.snapshot(), [&] {
            ASSERT_TRUE(testsupport::ReadWholeFile(dir_ / "PEOPLE.OLD") == log)
                << "the restore changed the old-record file";
            ASSERT_EQ(Restore(), 0) << report_;
            ASSERT_EQ(Difference(testsupport::ReadWholeFile(dir_ / "PEOPLE.DTA"), original_), "");
        });
        if (HasFatalFailure()) return;
    }
}

}  // namespace
