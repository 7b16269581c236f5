// The value tests of entry fields and the file name test.

#include <cstdlib>
#include <string>

#include "dbfile/text.h"
#include "engine/search_list.h"
#include "forms/form.h"

namespace forms {
namespace {

// 26 letters, 10 digits and 16 signs; a character lost from or added to the literal stops the
// build.
static_assert(kFileNameCharacters.size() == 52);

constexpr size_t kNamePartLength = 8;
constexpr size_t kExtensionLength = 3;
constexpr std::string_view kDriveLetters = "ABCDEFGH";

// Drops up to `limit` leading characters of the file name character set.
void DropNameCharacters(std::string_view& rest, size_t limit) {
    size_t taken = 0;
    while (taken < limit && taken < rest.size() &&
           kFileNameCharacters.find(rest[taken]) != std::string_view::npos) {
        ++taken;
    }
    // Shortens the caller's own view, so the next step of the test starts at the first character
    // not taken.
    rest.remove_prefix(taken);
}

bool IsDatabaseField(const Forms& forms, const std::string& name) {
    // Until the field table is set, no name counts as a field.
    return forms.fields != nullptr && engine::LookUpFieldNumber(name, *forms.fields) != 0;
}

}  // namespace

// Eats the value from left to right, each step removing the part it accepts; whatever is left at
// the end is the error. "C:\DATA\PHONES.DTA" loses "C:", "\DATA", "\PHONES" and ".DTA" in turn and
// gives 0. Lower-case letters are not accepted; the editor has already raised those typed into a
// file name field.
FileNameCheck CheckFileName(std::string_view value) {
    std::string_view rest = value;
    if (rest.size() >= 2 && rest[1] == ':') {
        if (kDriveLetters.find(rest[0]) == std::string_view::npos) return {1, std::string(rest)};
        rest.remove_prefix(2);
    }
    // Reached by an empty value and by a bare drive such as "C:".
    if (rest.empty()) return {2, {}};
    // A ninth character stays behind and fails the test: "LONGFILENAME" leaves "NAME", code 3.
    DropNameCharacters(rest, kNamePartLength);
    while (rest.starts_with('\\')) {
        rest.remove_prefix(1);
        // Only the two dots go; the backslash after them stays to start the next turn of the loop.
        // A value that begins with "..\" never gets here and ends with code 3.
        if (rest.starts_with("..\\")) rest.remove_prefix(2);
        DropNameCharacters(rest, kNamePartLength);
    }
    if (rest.starts_with('.')) {
        rest.remove_prefix(1);
        DropNameCharacters(rest, kExtensionLength);
    }
    return {rest.empty() ? 0 : 3, std::string(rest)};
}

bool ValidateItem(const Forms& forms, const std::string& value, int16_t kind) {
    // Field values arrive padded with blanks to the field's width, which would fail every test
    // below. Only this copy is trimmed, not the stored value.
    const std::string trimmed = dbfile::TrimBlanks(value);
    // Tested before the kind, so an optional field of any kind may be left blank.
    if (trimmed.empty()) {
        if (IsRequired(kind)) {
            ShowMessage("This field is required.");
            return false;
        }
        return true;
    }
    switch (FieldKind(kind)) {
        case item_kind::kFileName: {
            const FileNameCheck check = CheckFileName(trimmed);
            if (check.code != 0) {
                ShowMessage("Sorry, file name invalid at: '" + check.rest + "'");
                return false;
            }
            return true;
        }
        case item_kind::kFieldName:
            if (!IsDatabaseField(forms, trimmed)) {
                ShowMessage("There is no field by that name.");
                return false;
            }
            return true;
        case item_kind::kCaseFlag:
            // The editor does not raise letters typed into this kind of field, so a small "c" is
            // refused.
            if (trimmed != "C") {
                ShowMessage("Please enter 'C' or nothing at all.");
                return false;
            }
            return true;
        default:
            return true;
    }
}

}  // namespace forms
