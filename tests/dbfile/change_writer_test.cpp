// How the failure that cut a run short is raised together with what its end met after it: a
// table of the first failure, the later one and the note, each with what is raised.

#include "dbfile/change_writer.h"

#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "dbfile/file_error.h"

namespace {

namespace error = dbfile::error;

// What a failure raised is: "61 writing P.OLD" for a file error, its what() for any other.
std::string Raised(const std::exception_ptr& failure, const std::exception_ptr& later,
                   const std::string& note) {
    try {
        dbfile::RaiseWithWhatFollowed(failure, later, note);
    } catch (const dbfile::FileError& raised) {
        return std::to_string(raised.code()) + " " + raised.place();
    } catch (const std::exception& raised) {
        return std::string("other: ") + raised.what();
    }
    return "nothing raised";
}

TEST(RaiseWithWhatFollowed, TellsTheFirstFailureWithWhatCameAfterIt) {
    const std::exception_ptr logFull =
        std::make_exception_ptr(dbfile::FileError(error::kDiskFull, "writing P.OLD"));
    const std::exception_ptr dataFailed =
        std::make_exception_ptr(dbfile::FileError(error::kDeviceIoError, "writing P.DTA"));
    const std::exception_ptr outOfMemory = std::make_exception_ptr(std::bad_alloc());
    const std::exception_ptr otherFailure = std::make_exception_ptr(std::runtime_error("a fault"));
    const std::string note = "; 3 changes found, none written";
    const struct {
        const char* name;
        std::exception_ptr failure, later;
        std::string note;
        std::string raised;
    } cases[] = {
        {"a file error alone", logFull, nullptr, "", "61 writing P.OLD"},
        {"a file error and the note", logFull, nullptr, note,
         "61 writing P.OLD; 3 changes found, none written"},
        {"a file error, then another", logFull, dataFailed, note,
         "61 writing P.OLD; then Device I/O Error: writing P.DTA; 3 changes found, none "
         "written"},
        // A failure that is no file error comes after the file error met later, which is raised.
        {"out of memory, then a file error", outOfMemory, dataFailed, "",
         "57 writing P.DTA; after std::bad_alloc"},
        {"another failure, then a file error, and the note", otherFailure, dataFailed, note,
         "57 writing P.DTA; after a fault; 3 changes found, none written"},
        {"out of memory alone", outOfMemory, nullptr, "", "other: std::bad_alloc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Raised(c.failure, c.later, c.note), c.raised);
    }
}

}  // namespace
