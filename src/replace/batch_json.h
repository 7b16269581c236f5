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

// A change's line is console::AppendChangeJson's (console/change_line.h), which RESTORA
// writes too.

// {"type":"entry","entry":N,"field":…,"flag":…,"search":…,"recordsChanged":N,"cut":N}
std::string EntryJson(int number, const engine::SearchEntry& entry, const EntryTally& tally);

// {"type":"summary","recordsRead":N,"recordsChanged":N,"sameText":N,"cut":N,
//  "recordsNotUndoable":N,"oldRecordFile":"…" or null,"dryRun":bool}
std::string SummaryJson(const SummaryFigures& figures);

}  // namespace replace
