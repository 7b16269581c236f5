#pragma once
// The search/replace pairs form: 15 rows of field name, case flag, search and replace text,
// with the field names help screen.

#include <array>

#include "engine/search_list.h"
#include "forms/form.h"
#include "replace/help_nesting.h"

namespace replace {

// Item numbers of pairs row r (1 to 15) are these bases plus r.
inline constexpr int kRowFieldNameBase = 10;
inline constexpr int kRowCaseFlagBase = 25;
inline constexpr int kRowSearchTextBase = 40;
inline constexpr int kRowReplaceTextBase = 55;

void DefinePairsForm(forms::FormTable& table);
void RunPairsForm(forms::Forms& forms);
// The texts of the 15 rows as the finished form left them.
std::array<engine::PairsRow, engine::kPairsRows> PairsRows(const forms::FormTable& table);

// Where field number i (1 to 48) of the database is listed on the field names help screen:
// fields 1-21 at column 10 and 22-40 at column 40 from row 5, 41-48 at column 60 from row 5,
// so that no name lies under the prompt line.
struct ScreenPlace {
    int row;
    int column;
};
ScreenPlace FieldNamePlace(int fieldNumber);

// The F1 handler while the pairs form runs; it shows the form again inside the interrupted
// edit. Lists the names of forms.fields.
void ShowFieldNamesHelp(forms::Forms& forms, HelpNesting& nesting);
void BindFieldNamesHelp(forms::Forms& forms, HelpNesting& nesting);

}  // namespace replace
