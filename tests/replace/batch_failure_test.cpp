// A file failure of a run without screens in plain words: a table of the places the file
// layer gives, each with the sentence a person reads, the old error name in parentheses.

#include "replace/batch_failure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_fixture.h"

namespace {

namespace error = dbfile::error;

// Turns file failures, each an error code plus a text saying where it happened, into the sentences
// a person reads, and compares them word for word. Two table-driven tests call PlainFailureText
// directly, the second after passing the failure through AsHeaderFailure, which changes how the
// place is told. The third test takes the first table's first kind of failure through a whole run
// without screens, from files on disk to exit status and error output. The tests share no state,
// but they share wording, so a sentence reworded in one place has to be reworded in the others.
TEST(PlainFailureText, EachCodeAndPlaceAsASentence) {
    // The code alone does not pick the sentence; the place decides too. Under
    // kIllegalFunctionCall, a place with "records of 0 bytes" speaks of the header's lengths,
    // while "writing record 40000" speaks of where a record may begin. Byte positions and limits
    // gain thousands separators, 98330766 becoming 98,330,766, but a record number is repeated as
    // given, so 40000 stays 40000.
    const struct {
        int code;
        // The file name is taken out of this text, and so is a system reason in parentheses, whose
        // first letter is lowered: "(Permission denied)" comes out as "permission denied". A
        // changed place text in the file layer therefore changes which sentence is chosen.
        const char* place;
        // The old error name closes each sentence, so a failure followed by "; then" and a second
        // one carries two names, one after each half.
        const char* said;
    } cases[] = {
        {error::kIllegalFunctionCall,
         "opening HUGE.DTA: its last record, 32767, begins at byte 98330766, not before byte "
         "8388608",
         "HUGE.DTA is larger than a database can be: its last record begins at byte 98,330,766, "
         "past 8,388,608 (Illegal function call)"},
        {error::kIllegalFunctionCall, "opening P.DTA with records of 0 bytes",
         "the fields of P.DTA's header add up to records of 0 bytes, which cannot be; check the "
         "lengths (Illegal function call)"},
        {error::kIllegalFunctionCall, "binding the record image view of P.DTA",
         "the header of P.DTA gives a field a negative length; check the lengths (Illegal "
         "function call)"},
        {error::kIllegalFunctionCall, "writing record 40000 of P.DTA",
         "record 40000 of P.DTA cannot be: a record must begin before byte 8,388,608 (Illegal "
         "function call)"},
        {error::kOverflow, "counting the records of BIG.DTA",
         "BIG.DTA is larger than a database can be: it holds more than 32,767 records "
         "(Overflow)"},
        {error::kOverflow, "reading the header P.HDR, which has more than 1000 fields",
         "P.HDR lists more fields than a database can have: more than 1,000 (Overflow)"},
        {error::kOverflow, "reading the header P.HDR: the total length of its fields",
         "the fields of P.HDR add up to more than 32,767 bytes, longer than a record can be; "
         "check the lengths (Overflow)"},
        {error::kOverflow, "reading the header P.HDR",
         "P.HDR gives a field a length outside -32,768 to 32,767; check the lengths (Overflow)"},
        {error::kFieldOverflow, "binding the record image view of P.DTA",
         "the fields of P.DTA are longer than its records (FIELD overflow)"},
        {error::kBadFileNumber, "creating ",
         "'' cannot be a file's name (it is empty, or empty before its extension); give a name "
         "(Bad file number)"},
        {error::kBadFileNumber, "P.OLD is the data file P.DTA",
         "P.OLD is the data file P.DTA, and an output cannot be an input or the other output; "
         "give it another name (Bad file number)"},
        {error::kFileNotFound, "opening the header NOPE.HDR for reading",
         "NOPE.HDR does not exist; check the database's name (given without .HDR) and the "
         "folder (File not found)"},
        {error::kFileNotFound, "opening S.TXT for reading",
         "S.TXT does not exist; check the name and the folder (File not found)"},
        {error::kDeviceIoError, "opening /dev/zero for reading (not a regular file)",
         "/dev/zero is not a regular file (a folder or a device); name a file (Device I/O "
         "Error)"},
        {error::kDeviceIoError,
         "reading record 7 of P.DTA (the file is shorter than when it was opened)",
         "P.DTA was made shorter by another program while this run used it; nothing past the "
         "cut was written; run again when that program is done (Device I/O Error)"},
        {error::kDeviceIoError, "opening P.HDR for reading (Permission denied)",
         "P.HDR cannot be opened: permission denied; check its permissions and its folder's "
         "(Device I/O Error)"},
        {error::kDeviceIoError, "writing P.OLD (Input/output error)",
         "writing P.OLD failed, the system said the transfer was incomplete: input/output "
         "error; check the disk (Device I/O Error)"},
        {error::kDeviceIoError, "reading standard input (Input/output error)",
         "reading standard input failed, the system said the transfer was incomplete: "
         "input/output error; check the disk (Device I/O Error)"},
        {error::kDiskFull, "writing record 3 of P.DTA",
         "the disk is full: writing record 3 of P.DTA failed; make room and run again (Disk "
         "full)"},
        {error::kInputPastEnd, "reading the header P.HDR",
         "P.HDR ends in the middle of a field: each field needs its name and its length; check "
         "the header (Input past end)"},
        // A search text file named like a header is told as what it is.
        {error::kInputPastEnd, "reading LIST.HDR",
         "LIST.HDR ends in the middle of an entry: each entry is four items (field name, case "
         "flag, search text, replace text) separated by commas (Input past end)"},
        {error::kFileNotFound, "opening LIST.HDR for reading",
         "LIST.HDR does not exist; check the name and the folder (File not found)"},
        {error::kInputPastEnd, "reading S.TXT",
         "S.TXT ends in the middle of an entry: each entry is four items (field name, case "
         "flag, search text, replace text) separated by commas (Input past end)"},
        {error::kBadRecordNumber, "reading record 0 of P.DTA",
         "record 0 of P.DTA was asked for; records count from 1 (Bad record number)"},
        {error::kTooManyFiles, "opening P.DTA (Permission denied)",
         "P.DTA cannot be opened for writing: permission denied; check its permissions and its "
         "folder's; --dry-run only reads it (Too many files)"},
        {error::kTooManyFiles, "creating P.OLD (Permission denied)",
         "P.OLD cannot be created: permission denied; check that its folder exists and may be "
         "written (Too many files)"},
        {error::kTooManyFiles, "creating P.OLD (replaced by another program meanwhile)",
         "P.OLD was replaced by another program while this run opened it; run again (Too many "
         "files)"},
        {error::kDiskWriteProtect, "creating P.OLD",
         "P.OLD cannot be written: the disk is write-protected (read-only) (Disk Write "
         "Protect)"},
        {error::kDiskNotReady, "P.DTA is in use by another program",
         "P.DTA is in use by another program; run again when it is done (Disk not Ready)"},
        {error::kDiskNotReady, "locking P.DTA (No locks available)",
         "P.DTA cannot be locked: no locks available (Disk not Ready)"},
        {error::kDiskMediaError, "reading P.DTA (Bad address)",
         "reading P.DTA failed: bad address; check the disk (Disk Media Error)"},
        // A file being created is being written; a reason that begins with a word in capitals
        // keeps them.
        {error::kDiskFull, "creating P.OLD",
         "the disk is full: writing P.OLD failed; make room and run again (Disk full)"},
        {error::kDiskMediaError, "writing P.DTA (STREAMS pipe error)",
         "writing P.DTA failed: STREAMS pipe error; check the disk (Disk Media Error)"},
        // What went wrong while the files were closed after it follows it.
        {error::kDeviceIoError,
         "reading record 5 of P.DTA (the file is shorter than when it was opened); then Disk "
         "full: writing P.DTA",
         "P.DTA was made shorter by another program while this run used it; nothing past the "
         "cut was written; run again when that program is done (Device I/O Error); then the "
         "disk is full: writing P.DTA failed; make room and run again (Disk full)"},
        {error::kDiskFull, "writing P.DTA; after out of memory",
         "the disk is full: writing P.DTA failed; make room and run again (Disk full); after "
         "out of memory"},
        // A place this does not know is said as it stands.
        {error::kBadFileMode, "testing for the end of S.TXT",
         "testing for the end of S.TXT failed (Bad file mode)"},
        {error::kDiskFull, "", "a file operation failed (Disk full)"},
    };
    // The check inside is an EXPECT, so a row that fails does not keep the later rows from being
    // tried.
    for (const auto& c : cases) {
        // Many rows share a code, so the place is what tells in a failure report which row went
        // wrong.
        SCOPED_TRACE(c.place);
        EXPECT_EQ(replace::PlainFailureText(dbfile::FileError(c.code, c.place)), c.said);
    }
}

// The header's own places, marked, are told as the header's; what else it holds is kept.
TEST(PlainFailureText, AHeadersFailureIsToldAsTheHeadersWhateverItsName) {
    // These rows show what the marking adds. "opening NOPE.HDR for reading" has the same form as
    // the LIST.HDR row of the table above, which is advised only to check the name and folder;
    // once marked, it gets the advice about a database's name. LIST.TXT is told as a header
    // although its extension says otherwise.
    const struct {
        int code;
        const char* place;
        const char* said;
    } cases[] = {
        {error::kInputPastEnd, "reading LIST.TXT (its lines end in LF alone)",
         "LIST.TXT ends in the middle of a field: its lines end in LF alone (Input past end)"},
        {error::kFileNotFound, "opening NOPE.HDR for reading",
         "NOPE.HDR does not exist; check the database's name (given without .HDR) and the "
         "folder (File not found)"},
        {error::kOverflow, "reading P.HDR",
         "P.HDR gives a field a length outside -32,768 to "
         "32,767; check the lengths (Overflow)"},
        {error::kDiskFull, "", "a file operation failed (Disk full)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        // The marking comes first and the wording second, because PlainFailureText sees only the
        // failure it is handed. A failure with an empty place passes through the marking and still
        // gets the general sentence.
        EXPECT_EQ(
            replace::PlainFailureText(replace::AsHeaderFailure(dbfile::FileError(c.code, c.place))),
            c.said);
    }
}

using HugeDatabaseTest = replace_test::RunFixture;

// The records of 3,001 bytes of a data file of 98 MB (a sparse file) reach past the byte a
// record may begin at: refused before anything is written, in words.
TEST_F(HugeDatabaseTest, TooLargeADataFileIsSaidToBeSo) {
    // A field of 3,000 bytes and the byte after it make records of 3,001 bytes.
    WriteFile("HUGE.HDR", "NAME,3000\r\n\x1a");
    // resize_file needs a file that exists, so an empty one is made first.
    WriteFile("HUGE.DTA", "");
    // The size is exactly 32,767 records, so the limit on the number of records is met and only
    // the limit on where a record begins is broken. The last record begins at 32,766 * 3,001 =
    // 98,330,766. With this length, record 2,796 begins at 8,387,795 and is still in range, while
    // record 2,797 at 8,390,796 is not.
    std::filesystem::resize_file(directory / "HUGE.DTA", 32767ull * 3001);
    // The entry names a field the header has, so the size of the data file is the only thing left
    // to refuse.
    const BatchResult result = RunWithoutScreens({"--database", "HUGE", "--entry", "NAME,,a,b"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "swapwright: HUGE.DTA is larger than a database can be: its last record begins at "
              "byte 98,330,766, past 8,388,608 (Illegal function call)\n");
    // No summary line either: the run ends before it has any records to count.
    EXPECT_EQ(result.out, "");
    // Only the size is compared, which shows that the file was neither cut nor extended without
    // reading 98 MB back.
    EXPECT_EQ(std::filesystem::file_size(directory / "HUGE.DTA"), 32767ull * 3001);
}

}  // namespace
