// plain_pass DATAFILE OLDFILE: the C yardstick of the pass as a process of its own, for
// timing the programs whole against it. It runs the plain loop of plain_loop.h over the
// benchmark database's fields and entries with the barrier the pass keeps (one positioned
// write per 256 KB block, the old-record file synced before each block's write, its folder
// once), then exits 0. It is linked with the C++ library built in, so that starting it costs
// what starting a C program costs: the C library is its only shared library.

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_database.h"
#include "plain_loop.h"

namespace {

// The benchmark's entries as the loop reads them; a case-free entry's text is upper case
// already, as a search list would hold it.
std::vector<plainloop::Entry> BenchEntries(std::vector<std::string>& texts) {
    std::vector<int> offsets;
    std::vector<std::string> names;
    int offset = 0;
    for (const auto& [name, length] : benchdb::kFields) {
        names.push_back(name);
        offsets.push_back(offset);
        offset += length;
    }
    texts.reserve(benchdb::kEntries.size() * 2);  // the entries point into it
    std::vector<plainloop::Entry> entries;
    for (const auto& [field, flag, search, replace] : benchdb::kEntries) {
        size_t index = 0;
        while (names[index] != field) ++index;
        texts.emplace_back(search);
        const std::string* searchText = &texts.back();
        texts.emplace_back(replace);
        entries.push_back({offsets[index], benchdb::kFields[index].second, flag[0] == 'C',
                           searchText, &texts.back()});
    }
    return entries;
}

int TotalLength() {
    int total = 0;
    for (const auto& field : benchdb::kFields) total += field.second;
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: plain_pass DATAFILE OLDFILE\n");
        return 2;
    }
    struct stat data {};
    if (::stat(argv[1], &data) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<std::string> texts;
    const std::vector<plainloop::Entry> entries = BenchEntries(texts);
    const int totalLength = TotalLength();
    const int records = static_cast<int>(data.st_size / (totalLength + 1));
    plainloop::Pass(argv[1], argv[2], records, totalLength, entries, plainloop::Writes::kPerBlock,
                    plainloop::Barrier::kBeforeEachBlock);
    return 0;
}
