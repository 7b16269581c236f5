#pragma once
// --json: the outcome of a run without screens for programs to read, one JSON object a line.
// Texts are the code page 437 text as Unicode strings (control bytes as their glyphs, byte 0
// as U+2400, as a preview shows them), escaped by the JSON library.

#include <string>
#include <string_view>

#include "engine/search_list.h"
#include "replace/batch_entries.h"
#include "replace/batch_report.h"
#include "replace/batch_text.h"

namespace replace {

// A change's line is console::AppendChangeJson's (console/change_line.h), which RESTORA
// writes too.

// {"type":"entry","entry":N,"source":"S.TXT:2","field":…,"flag":…,"search":…,"replace":…,
//  "recordsChanged":N,"cut":N}: where origin is given, the source where the entry came from
// ("--entry 1") and the search text as typed; without it, no "source".
std::string EntryJson(int number, const engine::SearchEntry& entry, const EntryTally& tally,
                      const EntryOrigin* origin = nullptr);

// {"type":"summary","recordsRead":N,"recordsChanged":N,"sameText":N,"cut":N,
//  "recordsNotUndoable":N,"oldRecordFile":"…" or null,"dryRun":bool}
std::string SummaryJson(const SummaryFigures& figures);

}  // namespace replace
