#pragma once
// Fixture files for tests of the pass and the undo: a fresh temporary folder, whole-file
// reads and writes, and records built from field values.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace testfiles {

class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "records-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string Pad(std::string text, size_t length) {
    text.resize(length, ' ');
    return text;
}

// One record: each value padded (or cut) to its field's length, then the record's last byte.
inline std::string Record(const std::vector<int>& lengths, const std::vector<std::string>& values,
                          char lastByte) {
    std::string record;
    for (size_t i = 0; i < lengths.size(); ++i) {
        record += Pad(i < values.size() ? values[i] : "", static_cast<size_t>(lengths[i]));
    }
    return record + lastByte;
}

// The old-record file as it stands after closing: one line per image, then the end marker.
// As the pass writes it: a line that would cross a 4,096-byte boundary of the file begins at
// it instead, after NULs.
inline std::string OldRecordFile(const std::vector<std::pair<int, std::string>>& lines) {
    constexpr size_t kPage = 4096;
    std::string bytes;
    for (const auto& [number, image] : lines) {
        const std::string line = std::to_string(number) + ",\"" + image + "\"\r\n";
        const size_t inPage = bytes.size() % kPage;
        if (inPage != 0 && inPage + line.size() > kPage) bytes.append(kPage - inPage, '\0');
        bytes += line;
    }
    return bytes + '\x1a';
}

}  // namespace testfiles
