#pragma once
// The database every benchmark of the pass runs over: 32,767 records of 200 bytes (10 fields,
// four records in five matching), and a search text file of 15 entries, fourteen that miss
// and then the one that matches (the worst order for the search). A smaller one of the same
// records shows what does not grow with the database.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace benchdb {

inline constexpr int kRecords = 32767;

inline const std::vector<std::pair<std::string, int>> kFields = {
    {"NAME", 24},  {"STREET", 30}, {"CITY", 18},    {"STATE", 2}, {"ZIP", 10},
    {"PHONE", 14}, {"EMAIL", 40},  {"COMPANY", 30}, {"NOTE", 25}, {"CODE", 6},
};  // TL = 199, records of 200 bytes

inline const std::vector<std::array<const char*, 4>> kEntries = {
    {"NAME", "C", "ZEBEDEE", "x"},
    {"CITY", "", "Atlantis", "x"},
    {"STATE", "C", "ZZ", "x"},
    {"ZIP", "", "99999", "x"},
    {"PHONE", "", "000-000", "x"},
    {"EMAIL", "C", "@NOWHERE.", "x"},
    {"COMPANY", "", "Initech", "x"},
    {"NOTE", "C", "URGENT", "x"},
    {"CODE", "", "ZZZ", "x"},
    {"NAME", "", "Smithers", "x"},
    {"STREET", "", "Boulevard", "x"},
    {"CITY", "C", "GOTHAM", "x"},
    {"EMAIL", "", "example.org", "x"},
    {"COMPANY", "C", "ACME LTD", "x"},
    {"STREET", "C", "ELMCREST", "Ashdown"},
};

// The pattern that matches exactly what a plain text matches.
inline std::string PatternOf(std::string_view text) {
    std::string pattern;
    for (const char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

// An entry as a line of a search text file: "field","flag","search","replace".
inline std::string EntryText(const std::array<const char*, 4>& entry) {
    return std::string("\"") + entry[0] + "\",\"" + entry[1] + "\",\"" + entry[2] + "\",\"" +
           entry[3] + "\"";
}

inline std::string Pad(std::string text, int length) {
    text.resize(static_cast<size_t>(length), ' ');
    return text;
}

// The files in a fresh temporary folder, removed at the end; the pristine data file is
// copied over the database's before each run.
struct Database {
    std::filesystem::path dir;
    std::string database, dataFile, oldRecordFile, searchFile, pristine;

    int records = kRecords;

    explicit Database(int recordCount = kRecords) : records(recordCount) {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        database = (dir / "BENCH").string();
        dataFile = database + ".DTA";
        oldRecordFile = (dir / "BENCH.OLD").string();
        searchFile = (dir / "SEARCH.TXT").string();
        pristine = (dir / "PRISTINE.DTA").string();
        WriteHeader();
        WriteSearchTextFile();
        WriteRecords();
    }
    ~Database() { std::filesystem::remove_all(dir); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // On the disk before the run starts, so that a run's sync sends only what the run wrote.
    void FreshDataFile() const { CopySynced(pristine, dataFile); }

    static void CopySynced(const std::string& from, const std::string& to) {
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
        const int fd = ::open(to.c_str(), O_RDWR);
        ::fsync(fd);
        ::close(fd);
    }

  private:
    void WriteHeader() const {
        std::ofstream header(database + ".HDR", std::ios::binary);
        for (const auto& [name, length] : kFields) header << name << ',' << length << "\r\n";
    }
    void WriteSearchTextFile() const {
        std::ofstream search(searchFile, std::ios::binary);
        for (const auto& e : kEntries) {
            search << '"' << e[0] << "\",\"" << e[1] << "\",\"" << e[2] << "\",\"" << e[3]
                   << "\"\r\n";
        }
        search << '\x1a';
    }
    void WriteRecords() const {
        std::ofstream data(pristine, std::ios::binary);
        for (int n = 1; n <= records; ++n) {
            const std::string street = n % 5 == 0 ? "1 Oak Street" : "12 Elmcrest Road";
            data << Pad("Person " + std::to_string(n), 24) << Pad(street, 30)
                 << Pad("Springfield", 18) << "IL" << Pad(std::to_string(62700 + n % 100), 10)
                 << Pad("217-555-0100", 14) << Pad("person@example.com", 40)
                 << Pad("Widgets Inc", 30) << Pad("", 25) << Pad("A1", 6) << '\r';
        }
    }
};

}  // namespace benchdb
