// The whole record pass, headless, over a database of 32,767 records of 200 bytes (10 fields,
// four records in five matching) with 15 entries and an old-record file, against copying the
// data file with cp as the yardstick, and against a plain C loop doing the same work, the
// floor of what this machine allows with one positioned write per run of changed records.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_database.h"
#include "console/console.h"
#include "console/headless.h"
#include "engine/record_pass.h"
#include "engine/search_list.h"

// Times three jobs over the same 32,767 records: the engine's pass, a cp of the data file and a
// hand-written loop. They share one fixture and its folder, and the two that change the data file
// put back a fresh copy, outside the clock, before each iteration. The hand-written loop is timed
// only once its two output files match the engine's byte for byte. The reporter gathers seconds by
// benchmark name and main looks those names up for the ratios, so a renamed benchmark needs its
// lookup changed too.
extern char** environ;

namespace {

using benchdb::kFields;
using benchdb::kRecords;

// The base class is built first, so the header and search files are already on disk when these
// initializers read them. The list is read with the fields and must stay declared after them.
struct Fixture : benchdb::Database {
    dbfile::FieldTable fields = dbfile::ReadHeader(database);
    engine::SearchList list = engine::ReadSearchTextFile(searchFile, fields);
    std::string copyTarget = (dir / "COPY.DTA").string();
};

// Built on the first call and kept until the program ends, since the library may call a benchmark
// function several times.
Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

void BM_RecordPass(benchmark::State& state) {
    Fixture& f = TheFixture();
    console::Session session(std::make_unique<console::HeadlessBackend>());
    int16_t changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.FreshDataFile();
        state.ResumeTiming();
        engine::RecordPass pass;
        engine::Prepare(pass, f.database, f.fields, f.list, f.oldRecordFile);
        engine::Run(pass);
        changed = pass.recordsChanged;
        // The program's end closes the old-record file.
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["changed"] = changed;
}
// Wall-clock time is used because much of the work is file access, which processor time leaves
// out. UseRealTime also adds the /real_time suffix that main's lookups contain.
BENCHMARK(BM_RecordPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// The copy goes to a name of its own, and its time includes starting the process.
void BM_CopyDataFile(benchmark::State& state) {
    Fixture& f = TheFixture();
    for (auto _ : state) {
        const char* argv[] = {"cp", f.pristine.c_str(), f.copyTarget.c_str(), nullptr};
        pid_t child = 0;
        if (::posix_spawnp(&child, "cp", nullptr, nullptr, const_cast<char**>(argv), environ) !=
            0) {
            state.SkipWithError("cp cannot be started");
            break;
        }
        // Waiting here ends the iteration only when cp has finished, and clears the child away so
        // that no zombies pile up.
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_CopyDataFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same work as the pass, written as a plain C loop: the data file read in large blocks,
// each block's old-record lines written before its records, one positioned write per run of
// adjacent changed records, both files synced at the end.
struct PlainEntry {
    int offset = 0;
    int length = 0;
    bool caseFree = false;
    // Both texts are borrowed from the fixture's search list, which must outlive the entries.
    const std::string* search = nullptr;
    const std::string* replace = nullptr;
};

// Field offsets are the running sum of the lengths: NAME is at 0, STREET at 24, CITY at 54. Field
// numbers in the list count from 1, so STREET, number 2, takes index 1 and gets offset 24 and
// length 30.
std::vector<PlainEntry> PlainEntries(const Fixture& f) {
    std::vector<int> offsets;
    int offset = 0;
    for (const auto& field : kFields) {
        offsets.push_back(offset);
        offset += field.second;
    }
    std::vector<PlainEntry> entries;
    for (const engine::SearchEntry& entry : f.list.entries) {
        const int index = entry.fieldNumber - 1;
        entries.push_back({offsets[static_cast<size_t>(index)],
                           kFields[static_cast<size_t>(index)].second, entry.caseFlag == "C",
                           &entry.searchText, &entry.replaceText});
    }
    return entries;
}

// Only the field's characters are raised to capitals, so the needle must already be in capitals. A
// needle longer than the field makes last negative and finds nothing; ELMCREST in 30 characters is
// tried at starts 0 to 22.
const char* PlainFindCaseFree(const char* field, int length, const std::string& needle) {
    const int last = length - static_cast<int>(needle.size());
    for (int start = 0; start <= last; ++start) {
        int k = 0;
        while (k < static_cast<int>(needle.size()) &&
               ::toupper(static_cast<unsigned char>(field[start + k])) ==
                   static_cast<unsigned char>(needle[static_cast<size_t>(k)])) {
            ++k;
        }
        if (k == static_cast<int>(needle.size())) return field + start;
    }
    return nullptr;
}

// Rebuilds the field at its fixed length: a shorter result is filled with blanks, a longer one is
// cut at the end. For 12 Elmcrest Road in 30 characters, before is 3 and after is 11; 3 + 7 + 19
// gives 29, so one blank is added. The joined text must fit in fresh.
void ReplaceInField(char* field, int length, const char* found, const PlainEntry& entry) {
    char fresh[256];
    const int before = static_cast<int>(found - field);
    const int after = before + static_cast<int>(entry.search->size());
    int size = 0;
    memcpy(fresh, field, static_cast<size_t>(before));
    size += before;
    memcpy(fresh + size, entry.replace->data(), entry.replace->size());
    size += static_cast<int>(entry.replace->size());
    memcpy(fresh + size, field + after, static_cast<size_t>(length - after));
    size += length - after;
    if (size < length) memset(fresh + size, ' ', static_cast<size_t>(length - size));
    memcpy(field, fresh, static_cast<size_t>(length));
}

// One record: 1 when it changed.
int PlainRecord(char* record, int number, const std::vector<PlainEntry>& entries, int imageLength,
                std::string& lines) {
    if (record[0] == '\\') return 0;
    for (const PlainEntry& entry : entries) {
        char* field = record + entry.offset;
        const char* found =
            entry.caseFree
                ? PlainFindCaseFree(field, entry.length, *entry.search)
                : static_cast<const char*>(::memmem(field, static_cast<size_t>(entry.length),
                                                    entry.search->data(), entry.search->size()));
        if (found == nullptr) continue;
        const size_t image = static_cast<size_t>(imageLength);
        // The old record goes into a quoted text line, in a file that byte 26 ends, so a record
        // holding a quote, a zero byte or a 26 is left unchanged, and later entries are not tried
        // for it.
        if (memchr(record, '"', image) || memchr(record, '\0', image) ||
            memchr(record, 26, image)) {
            return 0;
        }
        char number_text[16];
        const int digits = std::snprintf(number_text, sizeof number_text, "%d,\"", number);
        lines.append(number_text, static_cast<size_t>(digits));
        // The old image has to be copied before ReplaceInField overwrites the field. The return
        // below means the first matching entry is the only one applied.
        lines.append(record, image);
        lines.append("\"\r\n");
        ReplaceInField(field, entry.length, found, entry);
        return 1;
    }
    return 0;
}

// A positioned write may take fewer bytes than asked, so the loop goes on from where the last one
// stopped.
void WriteAll(int fd, const char* bytes, size_t size, off_t at) {
    while (size > 0) {
        const ssize_t wrote = ::pwrite(fd, bytes, size, at);
        if (wrote <= 0) return;
        bytes += wrote;
        size -= static_cast<size_t>(wrote);
        at += wrote;
    }
}

int PlainLoopPass(const Fixture& f, const std::vector<PlainEntry>& entries) {
    // One byte is added for the carriage return after each record: 199 + 1 = 200. A block then
    // holds 262,144 / 200 = 1,310 whole records, and the 32,767 make 25 full blocks and a last one
    // of 17.
    const int recordLength = f.fields.totalLength + 1;
    const int blockRecords = 256 * 1024 / recordLength;
    const int data = ::open(f.dataFile.c_str(), O_RDWR);
    const int log = ::open(f.oldRecordFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    std::vector<char> block(static_cast<size_t>(blockRecords * recordLength));
    std::vector<char> changed(static_cast<size_t>(blockRecords));
    std::string lines;
    lines.reserve(static_cast<size_t>(blockRecords * (recordLength + 16)));
    off_t logAt = 0;
    int changedCount = 0;
    for (int first = 0; first < kRecords; first += blockRecords) {
        const int count = std::min(blockRecords, kRecords - first);
        const off_t blockAt = static_cast<off_t>(first) * recordLength;
        if (::pread(data, block.data(), static_cast<size_t>(count * recordLength), blockAt) < 0)
            break;
        lines.clear();
        for (int i = 0; i < count; ++i) {
            changed[static_cast<size_t>(i)] =
                static_cast<char>(PlainRecord(block.data() + i * recordLength, first + i + 1,
                                              entries, f.fields.totalLength, lines));
            changedCount += changed[static_cast<size_t>(i)];
        }
        WriteAll(log, lines.data(), lines.size(), logAt);
        logAt += static_cast<off_t>(lines.size());
        for (int i = 0; i < count;) {
            if (!changed[static_cast<size_t>(i)]) {
                ++i;
                continue;
            }
            // Extends the run to the first unchanged record. With every fifth record unmatched,
            // records 1 to 4 go out in one write of 800 bytes and record 5 is skipped.
            int end = i;
            while (end < count && changed[static_cast<size_t>(end)]) ++end;
            WriteAll(data, block.data() + i * recordLength,
                     static_cast<size_t>((end - i) * recordLength),
                     blockAt + static_cast<off_t>(i) * recordLength);
            i = end;
        }
    }
    WriteAll(log, "\x1a", 1, logAt);
    ::fsync(log);
    ::fsync(data);
    ::close(log);
    ::close(data);
    return changedCount;
}

std::string WholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The yardstick counts only if it leaves both files as the pass leaves them.
bool SameAsThePass(Fixture& f, const std::vector<PlainEntry>& entries) {
    f.FreshDataFile();
    {
        console::Session session(std::make_unique<console::HeadlessBackend>());
        engine::RecordPass pass;
        engine::Prepare(pass, f.database, f.fields, f.list, f.oldRecordFile);
        engine::Run(pass);
    }
    // Both files are read into memory now because the loop below writes over the same two paths.
    // The scope above has already ended the pass and its session.
    const std::string data = WholeFile(f.dataFile);
    const std::string log = WholeFile(f.oldRecordFile);
    f.FreshDataFile();
    PlainLoopPass(f, entries);
    return data == WholeFile(f.dataFile) && log == WholeFile(f.oldRecordFile);
}

void BM_PlainCLoop(benchmark::State& state) {
    Fixture& f = TheFixture();
    const std::vector<PlainEntry> entries = PlainEntries(f);
    if (!SameAsThePass(f, entries)) {
        state.SkipWithError("the C loop does not leave the files as the pass does");
        return;
    }
    int changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.FreshDataFile();
        state.ResumeTiming();
        changed = PlainLoopPass(f, entries);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["changed"] = changed;
}
BENCHMARK(BM_PlainCLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// Remembers each benchmark's best time per iteration, for the closing comparison; with
// --benchmark_repetitions the best repetition counts, as others' work on the machine only
// ever makes a run slower.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate) continue;
            const double time = run.GetAdjustedRealTime() / 1e3;
            const auto [at, added] = seconds.emplace(run.benchmark_name(), time);
            // emplace leaves an existing time in place, so a second repetition comes here and the
            // lower of the two is kept.
            if (!added) at->second = std::min(at->second, time);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto pass = reporter.seconds.find("BM_RecordPass/real_time");
    const auto copy = reporter.seconds.find("BM_CopyDataFile/real_time");
    const auto plain = reporter.seconds.find("BM_PlainCLoop/real_time");
    const auto end = reporter.seconds.end();
    // A filter on the command line can leave benchmarks out, so each line is printed only when its
    // times exist. A pass of 0.05 s prints as 50.0 ms and 655,340 records/s.
    if (pass != end) {
        std::printf("record pass: %.1f ms, %.0f records/s\n", pass->second * 1e3,
                    kRecords / pass->second);
    }
    if (copy != end) {
        std::printf("cp of the data file: %.1f ms, %.0f records/s\n", copy->second * 1e3,
                    kRecords / copy->second);
    }
    if (plain != end) {
        std::printf("plain C loop: %.1f ms, %.0f records/s\n", plain->second * 1e3,
                    kRecords / plain->second);
    }
    if (pass != end && copy != end) {
        std::printf("pass / copy: %.2f (target: at most 6)\n", pass->second / copy->second);
    }
    if (plain != end && copy != end) {
        std::printf("plain C loop / copy: %.2f\n", plain->second / copy->second);
    }
    if (pass != end && plain != end) {
        std::printf("pass / plain C loop: %.2f\n", pass->second / plain->second);
    }
    benchmark::Shutdown();
    return 0;
}
