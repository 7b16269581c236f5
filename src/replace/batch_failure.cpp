/*
 * Turns a file failure into a plain sentence that says what is wrong and, where it can, what to
 * do. PlainFailureText first parts a chained failure into its pieces; ParsePlace then takes each
 * piece's place text apart into a Place, and Sentence picks the wording by error code, one helper
 * for each code that needs several cases. Since the parts are found by matching text, the strings
 * compared here must equal, letter for letter, those the places are built from. The functions
 * share no state, but AsHeaderFailure has to run before PlainFailureText, as it puts in the mark
 * that ParsePlace looks for.
 */
#include "replace/batch_failure.h"

#include <cctype>
#include <string_view>

#include "replace/batch_stdin.h"

namespace replace {
namespace {

// A place as the file layer gives it: "creating PHONES.OLD (Permission denied)",
// "reading record 5 of PHONES.DTA (the file is shorter than when it was opened)",
// "opening HUGE.DTA: its last record, 32767, begins at byte 98330766, not before byte 8388608".
struct Place {
    std::string operation;    // "opening", "reading", "writing", "creating", ... ; empty: unknown
    bool forReading = false;  // "opening NAME for reading"
    // Stays 0 when the place names no record, or gives one of ten digits or more, so 0 has to be
    // read as "not known".
    int record = 0;           // "reading record N of NAME"
    bool header = false;      // "reading the header NAME": the database's header
    std::string file;
    // Keeps its leading blank or punctuation, as in ": its last record", because the helpers
    // compare it from its first character on.
    std::string rest;    // what follows the file's name, without its reason
    std::string reason;  // the last parenthesis, without its parentheses
};

// AsHeaderFailure inserts this and ParsePlace takes it off again, so both must use the same
// constant. The blank at its end lets the file's name begin right behind it.
constexpr std::string_view kHeaderMark = "the header ";

// The text moves on only when the prefix matches, so a caller may ignore the result where the
// prefix is optional.
bool TakePrefix(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    return true;
}

// The name runs up to the first of what the places put after it.
size_t NameEnd(std::string_view text) {
    // A text with none of the marks is a name as a whole.
    size_t end = text.size();
    for (const std::string_view after :
         {" for reading", " with records", ": ", " (", ", which", "; ", " is "}) {
        // The earliest mark wins, whatever its order in the list: in "HUGE.DTA: its last record,
        // 32767, begins" the ": " at 8 ends the name as HUGE.DTA.
        const size_t at = text.find(after);
        if (at != std::string_view::npos && at < end) end = at;
    }
    return end;
}

// Works inwards from both ends: the reason comes off the back first, then the operation, the
// record number and the header mark off the front, and what is left is split into name and rest.
// "reading record 5 of PHONES.DTA (bad)" gives operation "reading", record 5, file "PHONES.DTA"
// and reason "bad". Each step relies on the ones before it having been taken off.
Place ParsePlace(const std::string& whole) {
    Place place;
    std::string_view text = whole;
    if (!whole.empty() && whole.back() == ')') {
        const size_t open = whole.rfind(" (");
        if (open != std::string::npos) {
            // The 2 skips the blank and the opening parenthesis, the 3 leaves out those two and
            // the closing one: "A (xy)" has 6 characters and open at 1, so 2 characters from
            // position 3 are taken, "xy".
            place.reason = whole.substr(open + 2, whole.size() - open - 3);
            text = text.substr(0, open);
        }
    }
    constexpr std::string_view kOperations[] = {"counting the records of ",
                                                "testing for the end of ",
                                                "opening ",
                                                "reading ",
                                                "writing ",
                                                "creating ",
                                                "locking ",
                                                "binding "};
    // When no operation fits, the field stays empty and the text is kept whole: "PHONES.OLD is the
    // data file PHONES.DTA" still yields the file PHONES.OLD, through the " is " mark in NameEnd.
    for (const std::string_view operation : kOperations) {
        if (TakePrefix(text, operation)) {
            // Stored without its final blank, so that the helpers compare with "reading" and
            // "counting the records of".
            place.operation = std::string(operation.substr(0, operation.size() - 1));
            break;
        }
    }
    if (place.operation == "binding") {
        // "binding the record image view of NAME": the view's name is no file.
        const size_t of = text.rfind(" of ");
        // The last " of " is the one that counts, so a view's name that holds " of " itself is
        // still skipped as a whole.
        if (of != std::string_view::npos) text.remove_prefix(of + 4);
    }
    if ((place.operation == "reading" || place.operation == "writing") &&
        TakePrefix(text, "record ")) {
        size_t digits = 0;
        while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
            ++digits;
        // Nine digits fit an int; from ten on std::stoi could throw while a failure is being told,
        // so such a number is left as 0 although its digits are still skipped below.
        if (digits > 0 && digits < 10)
            place.record = std::stoi(std::string(text.substr(0, digits)));
        text.remove_prefix(digits);
        TakePrefix(text, " of ");
    }
    // Looked for after the operation, since that is where AsHeaderFailure puts it.
    place.header = TakePrefix(text, kHeaderMark);
    const size_t end = NameEnd(text);
    place.file = std::string(text.substr(0, end));
    text.remove_prefix(end);
    if (TakePrefix(text, " for reading")) place.forReading = true;
    place.rest = std::string(text);
    return place;
}

std::string GroupedNumber(std::string_view digits) {
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the count of digits left, this one included, is a
        // multiple of three: "98330766" has 8, so commas fall at i = 2 and i = 5 and give
        // "98,330,766".
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

// The number that follows marker in text, digits grouped; empty when there is none.
std::string NumberAfter(std::string_view text, std::string_view marker) {
    const size_t at = text.find(marker);
    if (at == std::string_view::npos) return {};
    text.remove_prefix(at + marker.size());
    size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    return GroupedNumber(text.substr(0, digits));
}

// The system's reason as a part of a sentence: "permission denied".
std::string Lowered(std::string reason) {
    // Only a capital followed by a small letter is lowered: "Permission denied" becomes
    // "permission denied", while a reason such as "I/O error" keeps its capital.
    if (reason.size() > 1 && std::isupper(static_cast<unsigned char>(reason[0])) &&
        std::islower(static_cast<unsigned char>(reason[1]))) {
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    }
    return reason;
}

// ": permission denied", or nothing.
std::string BecauseOf(const Place& place) {
    return place.reason.empty() ? "" : ": " + Lowered(place.reason);
}

std::string RecordOf(const Place& place) {
    return place.record != 0 ? "record " + std::to_string(place.record) + " of " + place.file
                             : place.file;
}

bool IsWriting(const Place& place) {
    return place.operation == "writing" || place.operation == "creating";
}

// An operation that is neither "writing" nor "creating" is told as reading, an unknown one
// included.
std::string Doing(const Place& place) {
    return IsWriting(place) ? "writing " : "reading ";
}

std::string FileNotFound(const Place& place) {
    if (place.rest == " (no name given)" || place.file.empty()) {
        return "no file was named; name one";
    }
    // A database is named without its extension, so the advice for its header differs from that
    // for a file named in full.
    if (place.header) {
        return place.file +
               " does not exist; check the database's name (given without .HDR) and "
               "the folder";
    }
    return place.file + " does not exist; check the name and the folder";
}

std::string NotARegularFile(const Place& place) {
    return place.file + " is not a regular file (a folder or a device); name a file";
}

// A file that is there but cannot be opened: its permission, most often.
std::string CannotBeOpened(const Place& place) {
    return place.file + " cannot be opened" + BecauseOf(place) +
           (place.reason == "Permission denied" ? "; check its permissions and its folder's" : "");
}

std::string DeviceIoError(const Place& place) {
    // The reasons that say what the thing is are tested before the operation; otherwise opening a
    // folder would be told as a file that cannot be opened.
    if (place.reason == "not a regular file") return NotARegularFile(place);
    if (place.reason == kFolderReason) return place.file + " is a folder; name a file";
    if (place.operation == "opening") return CannotBeOpened(place);
    if (place.reason == "the file is shorter than when it was opened") {
        return place.file +
               " was made shorter by another program while this run used it; nothing past "
               "the cut was written; run again when that program is done";
    }
    return Doing(place) + RecordOf(place) + " failed, the system said the transfer was incomplete" +
           BecauseOf(place) + "; check the disk";
}

std::string BadFileNumber(const Place& place, const std::string& whole) {
    // "PHONES.OLD is the data file PHONES.DTA": an output that is an input or the other one.
    if (place.operation.empty() && whole.find(" is the ") != std::string::npos) {
        // The whole place is repeated here, not only the file, because it names both files that
        // clash.
        return whole +
               ", and an output cannot be an input or the other output; give it "
               "another name";
    }
    return "'" + place.file +
           "' cannot be a file's name (it is empty, or empty before its "
           "extension); give a name";
}

// What the item reader meets when the data ends before an item: for each kind of file, what
// the item was for.
std::string InputPastEnd(const Place& place) {
    // Which wording is used hangs on the header mark alone, never on the file's extension. A
    // reason, where there is one, takes the place of the general rule.
    if (place.header) {
        return place.file + " ends in the middle of a field: " +
               (place.reason.empty() ? "each field needs its name and its length; check the header"
                                     : Lowered(place.reason));
    }
    return place.file + " ends in the middle of an entry: " +
           (place.reason.empty() ? "each entry is four items (field name, case flag, search text, "
                                   "replace text) separated by commas"
                                 : Lowered(place.reason));
}

std::string Overflow(const Place& place) {
    // The most particular shapes are tested first and the general sentence comes last, so a new
    // case belongs above the header test unless it may be told as a field's length.
    if (place.operation == "counting the records of") {
        return place.file + " is larger than a database can be: it holds more than 32,767 records";
    }
    if (place.rest.starts_with(", which has more than ")) {
        return place.file + " lists more fields than a database can have: more than " +
               NumberAfter(place.rest, "more than ");
    }
    // Has to stand before the header test, or a header's total would be told as the length of a
    // single field.
    if (place.rest == ": the total length of its fields") {
        return "the fields of " + place.file +
               " add up to more than 32,767 bytes, longer than a record can be; check the lengths";
    }
    if (place.header) {
        return place.file + " gives a field a length outside -32,768 to 32,767; check the lengths";
    }
    return place.file + " holds a number outside -32,768 to 32,767" + BecauseOf(place);
}

std::string IllegalFunctionCall(const Place& place) {
    if (place.rest.starts_with(": its last record")) {
        // For a rest of ": its last record, 32767, begins at byte 98330766, not before byte
        // 8388608" the two markers pick out 98,330,766 and 8,388,608; the record's number is
        // passed over, as no marker precedes it.
        return place.file + " is larger than a database can be: its last record begins at byte " +
               NumberAfter(place.rest, "begins at byte ") + ", past " +
               NumberAfter(place.rest, "not before byte ");
    }
    if (place.rest.starts_with(" with records of ")) {
        return "the fields of " + place.file + "'s header add up to records of " +
               NumberAfter(place.rest, "records of ") +
               " bytes, which cannot be; check the lengths";
    }
    if (place.operation == "binding") {
        return "the header of " + place.file +
               " gives a field a negative length; check the lengths";
    }
    if (place.record != 0) {
        return "record " + std::to_string(place.record) + " of " + place.file +
               " cannot be: a record must begin before byte 8,388,608";
    }
    return "what was asked of " + place.file + " cannot be done" + BecauseOf(place);
}

std::string TooManyFiles(const Place& place) {
    // The reasons are compared in the spelling they came with, capital included; Lowered is
    // applied only when a reason is printed.
    if (place.reason == "not a regular file") return NotARegularFile(place);
    if (place.reason == "replaced by another program meanwhile") {
        return place.file + " was replaced by another program while this run opened it; run again";
    }
    // A data file that is there, opened to be written (or created when it is not).
    if (place.operation == "opening" && place.reason == "Permission denied") {
        return place.file +
               " cannot be opened for writing: permission denied; check its "
               "permissions and its folder's; --dry-run only reads it";
    }
    if (place.reason == "File exists") {
        return place.file +
               " cannot be created: something that cannot be opened (a link to "
               "nowhere) stands under its name; remove it or give another name";
    }
    return place.file + " cannot be created" + BecauseOf(place) +
           "; check that its folder exists and may be written";
}

std::string DiskNotReady(const Place& place) {
    // The rest begins with " is " because NameEnd stops the name there.
    if (place.rest == " is in use by another program") {
        return place.file + " is in use by another program; run again when it is done";
    }
    return place.file + " cannot be locked" + BecauseOf(place);
}

std::string Sentence(const dbfile::FileError& failure, const Place& place) {
    namespace error = dbfile::error;
    const std::string& whole = failure.place();
    // A code without a case of its own is told by its place as it stands, followed by "failed".
    switch (failure.code()) {
        case error::kFileNotFound:
            return FileNotFound(place);
        case error::kDeviceIoError:
            return DeviceIoError(place);
        case error::kBadFileNumber:
            return BadFileNumber(place, whole);
        case error::kInputPastEnd:
            return InputPastEnd(place);
        case error::kOverflow:
            return Overflow(place);
        case error::kIllegalFunctionCall:
            return IllegalFunctionCall(place);
        case error::kTooManyFiles:
            return TooManyFiles(place);
        case error::kDiskNotReady:
            return DiskNotReady(place);
        case error::kDiskFull:
            return "the disk is full: " + Doing(place) + RecordOf(place) +
                   " failed; make room and run again";
        case error::kDiskWriteProtect:
            return place.file + " cannot be written: the disk is write-protected (read-only)";
        case error::kDiskMediaError:
            return Doing(place) + RecordOf(place) + " failed" + BecauseOf(place) +
                   "; check the disk";
        case error::kFieldOverflow:
            return "the fields of " + place.file + " are longer than its records";
        case error::kBadRecordNumber:
            return "record 0 of " + place.file + " was asked for; records count from 1";
        default:
            return whole.empty() ? "a file operation failed" : whole + " failed";
    }
}

std::string PlainText(const dbfile::FileError& failure) {
    const Place place = ParsePlace(failure.place());
    // A place with neither a file nor an operation gives the helpers nothing to name, so it is
    // said unchanged and Sentence is not asked.
    const std::string sentence =
        place.file.empty() && place.operation.empty()
            ? std::string(failure.place().empty() ? "a file operation failed"
                                                  : failure.place() + " failed")
            : Sentence(failure, place);
    return sentence + " (" + std::string(failure.message()) + ")";
}

// A failure met while the files were closed after the first, as its report gave it: "Disk
// full: writing PHONES.DTA".
std::string ThenText(const std::string& report) {
    constexpr int kLargestCode = 100;
    // The report holds only the message's text, so the code is found by trying the message of each
    // code in turn. "Disk full: writing PHONES.DTA" matches "Disk full", and what follows the ": "
    // becomes the place "writing PHONES.DTA".
    for (int code = 1; code <= kLargestCode; ++code) {
        const std::string message(dbfile::ErrorMessage(code));
        // The ": " is part of the match, so a message that is merely the beginning of a longer one
        // does not match. Codes without a message are passed over.
        if (!message.empty() && report.starts_with(message + ": ")) {
            return PlainText(dbfile::FileError(code, report.substr(message.size() + 2)));
        }
    }
    // A report that begins with no known message is passed on as it is.
    return report;
}

}  // namespace

std::string PlainFailureText(const dbfile::FileError& failure) {
    // The failure met after it, and what a failure that was no file error was, follow.
    constexpr std::string_view kThen = "; then ", kAfter = "; after ";
    const std::string& place = failure.place();
    // The chain is split before anything is parsed, because ParsePlace looks for the reason only
    // at the very end of the text it is given.
    const size_t then = place.find(kThen);
    const size_t after = place.find(kAfter);
    if (then != std::string::npos) {
        // The failure's code belongs to the first part only; the second brings its own message,
        // from which ThenText finds its code.
        return PlainText(dbfile::FileError(failure.code(), place.substr(0, then))) + "; then " +
               ThenText(place.substr(then + kThen.size()));
    }
    if (after != std::string::npos) {
        // What follows "; after " is no file error, so it is added unchanged, separator included.
        return PlainText(dbfile::FileError(failure.code(), place.substr(0, after))) +
               place.substr(after);
    }
    return PlainText(failure);
}

// "opening PHONES.HDR" becomes "opening the header PHONES.HDR"; a place that begins with another
// operation is left as it is. To be applied once only: ParsePlace takes off a single mark, and a
// second would end up in the file's name.
dbfile::FileError AsHeaderFailure(const dbfile::FileError& failure) {
    std::string place = failure.place();
    for (const std::string_view operation : {"opening ", "reading "}) {
        if (place.starts_with(operation)) {
            place.insert(operation.size(), kHeaderMark);
            break;
        }
    }
    return dbfile::FileError(failure.code(), place);
}

// The text must hold no further " (" inside, since ParsePlace takes the reason from the last one,
// and neither "; then " nor "; after ", at which PlainFailureText would split it.
std::string ItemTooLongReason(int entry) {
    return " (entry " + std::to_string(entry) +
           " holds an item of 255 characters or more, counting an opening quote, which is "
           "cut there and its rest read as the next item; an item holds at most 254)";
}

}  // namespace replace
