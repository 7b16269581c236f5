// A power cut at any moment of a restore that keeps a redo log (restora --old): whatever the
// disk then holds, restoring the redo log gives back the data file as the run left it, and
// the run's old-record file then gives back the original, byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <sstream>

#include "console/console.h"
#include "console/headless.h"
#include "engine/record_pass.h"
#include "pass_files.h"
#include "pass_run.h"
#include "power_cut_ops.h"
#include "temp_dir.h"
#include "undo/restora.h"

namespace {

using testsupport::FileAtCut;
using testsupport::PowerCutOps;

// Adds to the two fixed choices, none and all, so each cut is checked against four states of the
// disk.
constexpr int kRandomSubsets = 2;

class RedoPowerCut : public ::testing::Test {
  protected:
    RedoPowerCut() : session_(std::make_unique<console::HeadlessBackend>()) {
        testsupport::WriteWholeFile(dir_ / "PEOPLE.HDR", robustness::kPeopleHeader);
        fields_ = dbfile::ReadHeader(dir_ / "PEOPLE");
        // Three blocks read ahead.
        original_ = robustness::PeopleData(30000);
        testsupport::WriteWholeFile(dir_ / "PEOPLE.DTA", original_);
        const engine::SearchList list = robustness::OldtownToNewville(fields_);
        engine::PassEvents noEvents;
        engine::RunPass(
            testsupport::PassSettingsFor(dir_ / "PEOPLE", fields_, list, dir_ / "PEOPLE.OLD"),
            noEvents);
        changed_ = testsupport::ReadWholeFile(dir_ / "PEOPLE.DTA");
    }

    // report_ holds only the latest run's error output, since each call overwrites it; print it
    // before calling again.
    int Restora(const std::vector<std::string>& words,
                dbfile::FileOps& ops = dbfile::SystemFileOps()) {
        std::ostringstream out, err;
        const int status = undo::RunRestora(words, out, err, false, ops);
        report_ = err.str();
        return status;
    }
    // REDO.OLD is the log this run writes, PEOPLE.OLD the one it restores from.
    int UndoKeepingARedoLog(dbfile::FileOps& ops) {
        return Restora({"--old", dir_ / "REDO.OLD", dir_ / "PEOPLE", dir_ / "PEOPLE.OLD"}, ops);
    }

    testsupport::TempDir dir_;
    console::Session session_;
    dbfile::FieldTable fields_;
    std::string original_, changed_;
    std::string report_;
};

TEST_F(RedoPowerCut, AtEveryOperationTheRedoLogGivesBackTheChangedDatabase) {
    ASSERT_NE(changed_, original_) << "the pass changes records";
    PowerCutOps counting;
    ASSERT_EQ(UndoKeepingARedoLog(counting), 0) << report_;
    ASSERT_EQ(testsupport::ReadWholeFile(dir_ / "PEOPLE.DTA"), original_);
    ASSERT_GT(counting.calls(), 20) << "a restore of several blocks";
    // Stops at calls(), because a cut past the last operation would leave no snapshot to check.
    for (long cut = 1; cut <= counting.calls(); ++cut) {
        SCOPED_TRACE("power cut before operation " + std::to_string(cut) + " of " +
                     std::to_string(counting.calls()));
        // Both files go back to their state before the counted run, so that operation number cut
        // is the same operation here as it was there.
        testsupport::WriteWholeFile(dir_ / "PEOPLE.DTA", changed_);
        std::filesystem::remove(dir_ / "REDO.OLD");
        PowerCutOps ops;
        ops.SnapshotBefore(cut);
        // The status is ignored: only the snapshot taken on the way matters.
        UndoKeepingARedoLog(ops);
        ASSERT_TRUE(ops.snapshot());
        const auto check = [&](const std::string& what, const testsupport::KeptPages& kept) {
            SCOPED_TRACE(what);
            testsupport::LeaveAsAfterPowerCut(*ops.snapshot(), kept);
            // A redo log whose name was lost was made before any record was written back.
            if (std::filesystem::exists(dir_ / "REDO.OLD")) {
                ASSERT_EQ(Restora({dir_ / "PEOPLE", dir_ / "REDO.OLD"}), 0) << report_;
            }
            // Without a redo log this shows that the data file was still untouched. Comparing
            // inside ASSERT_TRUE keeps a failure from printing 30000 records twice.
            ASSERT_TRUE(testsupport::ReadWholeFile(dir_ / "PEOPLE.DTA") == changed_)
                << "the redo did not give back the changed data file";
            // The undo starts from the state just verified, so its result does not depend on which
            // pages were kept.
            ASSERT_EQ(Restora({dir_ / "PEOPLE", dir_ / "PEOPLE.OLD"}), 0) << report_;
            ASSERT_TRUE(testsupport::ReadWholeFile(dir_ / "PEOPLE.DTA") == original_)
                << "the undo did not give back the original";
        };
        check("no page kept", [](const FileAtCut&, size_t) { return false; });
        check("every page kept", [](const FileAtCut&, size_t) { return true; });
        for (int subset = 0; subset < kRandomSubsets; ++subset) {
            // Cut 7 with subset 1 gives seed 701, so a failing choice can be repeated from the cut
            // number in the trace.
            std::mt19937 random(static_cast<unsigned>(cut * 100 + subset));
            // Remembers each page's draw, so asking twice gives the same answer; the path is in
            // the key because page numbers repeat between files.
            std::map<std::pair<std::string, size_t>, bool> chosen;
            check("random pages kept", [&](const FileAtCut& file, size_t page) {
                const auto key = std::make_pair(file.path, page);
                const auto found = chosen.find(key);
                if (found != chosen.end()) return found->second;
                return chosen[key] = (random() & 1) != 0;
            });
        }
        // A failed ASSERT inside check leaves only the lambda, so the loop has to be stopped here.
        if (HasFatalFailure()) return;
    }
}

}  // namespace
