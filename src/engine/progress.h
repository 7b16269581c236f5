#pragma once
// The progress screen of the record pass, drawn through the console.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/record_pass.h"

namespace engine {

// A count as the screen shows it, in the "#####," form. The pass moves its counts on by one
// record at a time: the text then changes in place instead of being formatted again.
struct ShownCount {
    int value = 0;
    std::string text;
};

struct ProgressDisplay {
    int16_t recordCount = 0;
    int16_t lastMarkerPosition = 0;  // 0 until the first record is shown
    int shownSecond = 0;             // the second of the day the current time shows
    ShownCount recordsRead;
    ShownCount recordsChanged;
};

void Paint(ProgressDisplay& display, int16_t recordCount, const std::string& databaseName,
           int16_t fieldCount, int16_t searchCount);
void ShowRecordRead(ProgressDisplay& display, int16_t recordNumber);
void ShowChanged(ProgressDisplay& display, int16_t recordsChanged);
std::string ClockText();                            // 11 characters, 12-hour form
std::string ClockText(std::string_view timeOfDay);  // from "HH:MM:SS"
std::string RightJustify(std::string_view text, int width);
std::string FormatNumber(int value, std::string_view format);  // "#####,", "##", "###"

// The screen program's events of the pass: the progress screen painted when the pass starts
// and moved on with each record, and a quit polled for before each record (a console
// Session must exist).
class ScreenProgress : public PassEvents {
  public:
    void Started(const PassSettings& settings, const PassTotals& totals) override;
    void BeforeRecord(const PassTotals& totals) override;
    void RecordRead(const PassTotals& totals) override;
    void ChangesWritten(const PassTotals& totals) override;
    void Ended(const PassTotals& totals) override;

    // The totals as the pass last told them, for a pass cut short.
    const PassTotals& totals() const { return totals_; }

  private:
    ProgressDisplay display_;
    PassTotals totals_;
    bool quit_ = false;  // the quit cleared the screen: the end of the pass draws nothing
};

}  // namespace engine
