#pragma once
// The record pass as the tests run it: the settings of a plain pass, and events that keep the
// totals as last told, for a pass that a quit or a failure cut short.

#include <string>

#include "engine/record_pass.h"

namespace testsupport {

inline engine::PassSettings PassSettingsFor(const std::string& databaseName,
                                            const dbfile::FieldTable& fields,
                                            const engine::SearchList& list,
                                            const std::string& oldRecordFileName) {
    engine::PassSettings settings;
    settings.databaseName = databaseName;
    settings.fields = &fields;
    settings.list = &list;
    settings.oldRecordFileName = oldRecordFileName;
    return settings;
}

// Base's events, with the totals kept.
template <typename Base = engine::PassEvents>
struct TotalsKept : Base {
    engine::PassTotals totals;
    void BeforeRecord(const engine::PassTotals& told) override {
        totals = told;
        Base::BeforeRecord(told);
    }
    void RecordRead(const engine::PassTotals& told) override {
        totals = told;
        Base::RecordRead(told);
    }
    void Ended(const engine::PassTotals& told) override {
        totals = told;
        Base::Ended(told);
    }
};

}  // namespace testsupport
