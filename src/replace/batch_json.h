#pragma once
// --json: the outcome of a run without screens for programs to read, one JSON object a line.
// Texts are the code page 437 text as Unicode strings (control bytes as their glyphs, byte 0
// as U+2400, as a preview shows them), escaped by the JSON library.

#include <string>
#include <string_view>

#include "engine/search_list.h"
#include "replace/batch_report.h"
#include "replace/batch_text.h"

namespace replace {

// One change: {"type":"change","record":N,"field":"NAME","entry":N,"old":"…","new":"…"}
// with "same":true and "cut":true where they hold.
struct ChangeFacts {
    int record = 0;
    std::string_view field;  // its name
    int entry = 0;           // 1-based, in the search list
    std::string_view before, after;
    bool sameText = false;
    bool cut = false;
};
// Appends the change's line to `line`, which a run keeps from one change to the next.
void AppendChangeJson(std::string& line, const ChangeFacts& change);

// {"type":"entry","entry":N,"field":…,"flag":…,"search":…,"recordsChanged":N,"cut":N}
std::string EntryJson(int number, const engine::SearchEntry& entry, const EntryTally& tally);

// {"type":"summary","recordsRead":N,"recordsChanged":N,"sameText":N,"cut":N,
//  "recordsNotUndoable":N,"oldRecordFile":"…" or null,"dryRun":bool}
std::string SummaryJson(const SummaryFigures& figures);

}  // namespace replace
