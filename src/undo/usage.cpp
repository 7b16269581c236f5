#include "console/console.h"
#include "undo/restora.h"

namespace undo {
namespace {

void Line(std::string_view text) {
    console::SetColours(7, 0);
    console::WriteLine(text);
}

void Prompt(std::string_view prompt, std::string_view command) {
    console::SetColours(7, 0);
    console::Write(prompt);
    console::SetColours(15, 0);
    console::WriteLine(command);
}

}  // namespace

void ShowUsage() {
    console::Clear();
    console::SetColours(0, 7);
    console::WriteLine("");
    console::Locate(3, 1);
    Line("This companion program to SWAPWRIGHT allows you to undo");
    Line("changes by restoring records from the 'old' record text file produced");
    Line("by SWAPWRIGHT.");
    Line("");
    Line("To run RESTORA, enter");
    Line("");
    Prompt("A>", "RESTORA <PC-FILE database> <SWAPWRIGHT 'old' file>");
    Line("");
    Line("Example: you ran SWAPWRIGHT on the PHONES database and told it to write");
    Line("'old' records into PHONES.OLD. Then you want to restore the file to its");
    Line("previous condition. if your default drive is C:, the DOS prompt and your");
    Line("entry would look like");
    Line("");
    Prompt("C>", "RESTORA PHONES PHONES.OLD");
    console::SetColours(7, 0);
}

}  // namespace undo
