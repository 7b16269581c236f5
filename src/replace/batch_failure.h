#pragma once
// A file failure of a run without screens, told in plain words: what is wrong and what to
// do, with the error's old name after it in parentheses for those who know it. The screens
// keep the old names and texts.

#include <string>

#include "dbfile/file_error.h"

namespace replace {

// "HUGE.DTA is larger than a database can be: its last record begins at byte 98,330,766,
// past 8,388,608 (Illegal function call)". A place this does not know is said as it stands.
std::string PlainFailureText(const dbfile::FileError& failure);

// The same failure with its place marked as the database's header's, so that it is told as
// the header's failure whatever the file is named, and a search text file named like a
// header is not.
dbfile::FileError AsHeaderFailure(const dbfile::FileError& failure);

// Why a search text file's entries went out of step: an item of the longest length is cut
// there and its rest read as the next item. Said after the place, in parentheses, with the
// entry that holds it.
std::string ItemTooLongReason(int entry);

}  // namespace replace
