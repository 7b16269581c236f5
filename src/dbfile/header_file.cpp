/*
 * Builds the field table from pairs of a name and a length read until the data ends, refusing too
 * many fields or too great a total as it goes.
 */
#include <string>

#include "dbfile/database.h"
#include "dbfile/file_error.h"
#include "dbfile/item_file.h"
#include "dbfile/text.h"

namespace dbfile {

namespace {

bool FitsInt16(int value) {
    return value >= -32768 && value <= 32767;
}

}  // namespace

FieldTable ReadHeader(const std::string& databaseName, FileOps& ops) {
    const std::string name = databaseName + ".HDR";
    ItemFile file = OpenItemFileForReading(name, ops);
    FieldTable table;
    int totalLength = 0;
    while (!AtEndOfData(file)) {
        // Tested before the next pair is read, so exactly kMaxFields fields pass and only data
        // beyond them raises.
        if (table.fieldCount == kMaxFields) {
            throw FileError(error::kOverflow, "reading " + name + ", which has more than " +
                                                  std::to_string(kMaxFields) + " fields");
        }
        FieldDef field;
        field.name = UpperAscii(ReadTextItem(file));
        field.length = ReadIntegerItem(file);
        totalLength += field.length;
        // The sum is kept in an int: 32000 + 1000 gives 33000 and is refused here, so the later
        // cast to int16_t cannot change the value.
        if (!FitsInt16(totalLength)) {
            throw FileError(error::kOverflow,
                            "reading " + name + ": the total length of its fields");
        }
        table.fields.push_back(std::move(field));
        ++table.fieldCount;
    }
    table.totalLength = static_cast<int16_t>(totalLength);
    CloseItemFile(file);
    return table;
}

}  // namespace dbfile
