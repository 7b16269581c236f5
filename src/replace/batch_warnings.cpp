#include "replace/batch_warnings.h"

#include <unistd.h>

#include "dbfile/dos_name.h"
#include "dbfile/file_access.h"
#include "dbfile/file_error.h"
#include "dbfile/item_file.h"
#include "replace/batch_entries.h"
#include "replace/batch_text.h"

namespace replace {
namespace {

// The lines after the end marker that hold anything but line ends and further markers.
int LinesAfterEndMarker(std::string_view bytes) {
    const size_t marker = bytes.find(dbfile::kEndMarker);
    if (marker == std::string_view::npos) return 0;
    int lines = 0;
    bool holdsText = false;
    for (const char byte : bytes.substr(marker + 1)) {
        if (byte == '\n') {
            lines += holdsText ? 1 : 0;
            holdsText = false;
        } else if (byte != '\r' && byte != dbfile::kEndMarker) {
            holdsText = true;
        }
    }
    return lines + (holdsText ? 1 : 0);
}

// The whole file, or nothing when it cannot be read as the entries were.
std::string ReadAgain(const std::string& fileName) {
    dbfile::FileOps& ops = dbfile::SystemFileOps();
    std::string bytes;
    try {
        const std::string path = dbfile::ResolveDosName(fileName, dbfile::NameUse::kExisting);
        const int fd = dbfile::OpenRegularFileForReading(ops, path, "reading " + fileName);
        char block[64 * 1024];
        for (off_t at = 0;;) {
            const ssize_t got = ops.Pread(fd, block, sizeof block, at);
            if (got <= 0) break;
            bytes.append(block, static_cast<size_t>(got));
            at += got;
        }
        ops.Close(fd);
    } catch (const dbfile::FileError&) {
        return {};
    }
    return bytes;
}

}  // namespace

std::vector<std::string> SearchTextWarnings(const std::string& fileName, std::string_view bytes,
                                            bool utf8) {
    std::vector<std::string> warnings;
    if (!utf8 && IsUtf8BeyondAscii(bytes.substr(0, bytes.find(dbfile::kEndMarker)))) {
        warnings.push_back(fileName +
                           " holds UTF-8 text, whose bytes are read as code page 437 "
                           "characters; --utf8 reads it as UTF-8");
    }
    if (const int lines = LinesAfterEndMarker(bytes); lines > 0) {
        warnings.push_back(fileName + ": " + std::to_string(lines) +
                           (lines == 1 ? " line stands" : " lines stand") +
                           " after the end marker (byte 26) and " + (lines == 1 ? "is" : "are") +
                           " not read");
    }
    return warnings;
}

std::vector<std::string> EntryTextWarnings(const BatchOptions& options) {
    std::vector<std::string> warnings;
    if (options.utf8 || options.commandLineUtf8) return warnings;  // converted, or refused
    for (const std::string& text : options.entryTexts) {
        if (!IsUtf8BeyondAscii(text)) continue;
        warnings.push_back("--entry '" + text +
                           "' holds UTF-8 text, whose bytes are read as code page 437 "
                           "characters; --utf8 reads it as UTF-8");
    }
    return warnings;
}

namespace {

// "2", "2 and 5", "2, 4-9 and 12": runs of three or more numbers as their ends.
std::string EntryNumbers(const std::vector<size_t>& numbers) {
    std::vector<std::string> parts;
    for (size_t i = 0; i < numbers.size();) {
        size_t last = i;
        while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) ++last;
        if (last - i >= 2) {
            parts.push_back(std::to_string(numbers[i]) + "-" + std::to_string(numbers[last]));
            i = last + 1;
        } else {
            parts.push_back(std::to_string(numbers[i]));
            ++i;
        }
    }
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
        text += parts[i];
    }
    return text;
}

}  // namespace

std::vector<std::string> UnchangedEntryWarningLines(const engine::SearchList& list,
                                                    const std::vector<std::string>& places,
                                                    const std::vector<EntryTally>& tallies,
                                                    bool preview) {
    std::vector<std::string> warnings = UnchangedEntryWarnings(list, places, tallies, preview);
    if (warnings.size() <= kMostUnchangedEntryWarnings) return warnings;
    std::vector<size_t> numbers;
    for (size_t i = 0; i < tallies.size(); ++i)
        if (tallies[i].recordsChanged == 0) numbers.push_back(i + 1);
    return {"entries " + EntryNumbers(numbers) + (preview ? " would change" : " changed") +
            " no record (--report tells what each entry did)"};
}

std::vector<std::string> SearchFileWarnings(const BatchOptions& options,
                                            const std::string* standardInput) {
    std::vector<std::string> warnings;
    for (const std::string& fileName : options.searchFiles) {
        const bool fromInput = fileName == kStandardInputName && standardInput != nullptr;
        const std::string name = fromInput ? std::string(kStandardInputShown) : fileName;
        const std::string bytes = fromInput ? *standardInput : ReadAgain(fileName);
        for (std::string& warning : SearchTextWarnings(name, bytes, options.utf8))
            warnings.push_back(std::move(warning));
    }
    return warnings;
}

}  // namespace replace
