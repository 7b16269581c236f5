#include "engine/progress.h"

#include "console/console.h"

namespace engine {
namespace {

constexpr int kValueColumn = 52;  // "#####," values end at column 57
constexpr int kRulerRow = 7;
constexpr int kRulerColumn = 9;
constexpr int kRulerLength = 61;
constexpr char kMarker = 4;

// Tees and crosses at 0, 25, 50, 75 and 100 percent, horizontal lines between.
std::string PercentRuler() {
    std::string ruler(kRulerLength, static_cast<char>(196));
    ruler.front() = static_cast<char>(195);
    ruler.back() = static_cast<char>(180);
    for (int position : {16, 31, 46}) ruler[position - 1] = static_cast<char>(197);
    return ruler;
}

void WriteAt(int row, int column, std::string_view text) {
    console::Locate(row, column);
    console::Write(text);
}

void WriteAt(int row, int column, console::ColourPair colours, std::string_view text) {
    console::SetColours(colours);
    WriteAt(row, column, text);
}

// The sign and digits of value, from the right, with a comma between groups of three when
// grouped; returns where the text begins inside the buffer, which it fills up to its end.
template <size_t N>
char* NumberText(char (&buffer)[N], int value, bool grouped) {
    static_assert(N >= 16, "room for the sign, ten digits and three commas");
    unsigned long magnitude =
        value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    char* at = buffer + N;
    int written = 0;
    do {
        if (grouped && written > 0 && written % 3 == 0) *--at = ',';
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
        ++written;
    } while (magnitude > 0);
    if (value < 0) *--at = '-';
    return at;
}

// Adds one to the digits of a formatted count: the 9s at its right end become 0s and the
// digit before them goes up. False when the count gains a digit there (or is no count).
bool AddOne(std::string& text) {
    for (size_t i = text.size(); i-- > 0;) {
        char& digit = text[i];
        if (digit == ',') continue;
        if (digit == '9') {
            digit = '0';
            continue;
        }
        if (digit < '0' || digit > '8') return false;
        ++digit;
        return true;
    }
    return false;
}

void WriteCount(int row, ShownCount& count, int value) {
    const bool onByOne = value == count.value + 1 && AddOne(count.text);
    if (!onByOne) count.text = FormatNumber(value, "#####,");
    count.value = value;
    WriteAt(row, kValueColumn, count.text);
}

// R / count * 60 + 1, a half rounded up, in exact integer arithmetic.
int MarkerPosition(int recordNumber, int recordCount) {
    return (120 * recordNumber + 3 * recordCount) / (2 * recordCount);
}

}  // namespace

std::string RightJustify(std::string_view text, int width) {
    std::string padded(static_cast<size_t>(width), ' ');
    padded.append(text);
    return padded.substr(padded.size() - static_cast<size_t>(width));
}

std::string FormatNumber(int value, std::string_view format) {
    const bool grouped = !format.empty() && format.back() == ',';
    char buffer[16];
    const char* text = NumberText(buffer, value, grouped);
    const size_t size = static_cast<size_t>(buffer + sizeof buffer - text);
    std::string padded(format.size() > size ? format.size() - size : 0, ' ');
    padded.append(text, size);
    return padded;
}

std::string ClockText(std::string_view timeOfDay) {
    const int hour = (timeOfDay[0] - '0') * 10 + (timeOfDay[1] - '0');
    const std::string_view rest = timeOfDay.substr(2, 6);  // ":MM:SS"
    int shown = hour % 12;
    if (shown == 0) shown = 12;
    // An afternoon hour below ten shows a blank where a morning hour keeps its zero.
    const bool blankTens = hour >= 13 && hour <= 21;
    std::string text(2, ' ');
    if (!blankTens) text[0] = static_cast<char>('0' + shown / 10);
    text[1] = static_cast<char>('0' + shown % 10);
    text.append(rest);
    text.append(hour < 12 ? " AM" : " PM");
    return text;
}

std::string ClockText() {
    return ClockText(console::TimeOfDay());
}

void Paint(ProgressDisplay& display, int16_t recordCount, const std::string& databaseName,
           int16_t fieldCount, int16_t searchCount) {
    display.recordCount = recordCount;
    display.lastMarkerPosition = 0;
    console::Clear();
    WriteAt(1, 33, console::colour::kBar, " SWAPWRIGHT ");
    WriteAt(3, 1, console::colour::kHeading, "Search/Replace");
    WriteAt(5, 30, console::colour::kNormal, "Percent Completed");
    console::SetColours(console::colour::kBright);
    WriteAt(kRulerRow, kRulerColumn, PercentRuler());
    WriteAt(8, 8, "0%");
    WriteAt(8, 23, "25%");
    WriteAt(8, 38, "50%");
    WriteAt(8, 53, "75%");
    WriteAt(8, 68, "100%");
    console::SetColours(console::colour::kNormal);
    WriteAt(10, 21, "Maximum records:");
    WriteAt(10, kValueColumn, FormatNumber(recordCount, "#####,"));
    WriteAt(11, 21, "Records read:");
    WriteAt(12, 21, "Records changed:");
    display.recordsRead = {};
    display.recordsChanged = {};
    WriteCount(12, display.recordsChanged, 0);
    WriteAt(14, 21, "Database name:");
    WriteAt(14, 48, RightJustify(databaseName, 10));
    WriteAt(15, 21, "Number of fields:");
    WriteAt(15, 56, FormatNumber(fieldCount, "##"));
    WriteAt(16, 21, "Number of searches:");
    WriteAt(16, 55, FormatNumber(searchCount, "###"));
    display.shownSecond = console::SecondOfDay();
    const std::string startTime = ClockText(console::TimeOfDay(display.shownSecond));
    WriteAt(18, 21, "Start time:");
    WriteAt(18, 47, startTime);
    WriteAt(19, 21, "Current time:");
    WriteAt(19, 47, startTime);
    console::SetColours(console::colour::kBar);
    console::Locate(24, 69, false);
    console::Write(" F10: Quit ");
    console::SetColours(console::colour::kNormal);
}

void ShowRecordRead(ProgressDisplay& display, int16_t recordNumber) {
    // The clock changes once a second; the records go by thousands a second.
    const int second = console::SecondOfDay();
    if (second != display.shownSecond) {
        WriteAt(19, 47, ClockText(console::TimeOfDay(second)));
        display.shownSecond = second;
    }
    WriteCount(11, display.recordsRead, recordNumber);
    if (display.recordCount <= 0) return;
    const int position = MarkerPosition(recordNumber, display.recordCount);
    if (position == display.lastMarkerPosition) return;
    // A fresh copy of the clean ruler each time, so only one marker is ever visible.
    std::string ruler = PercentRuler();
    if (position >= 1 && position <= kRulerLength) ruler[position - 1] = kMarker;
    WriteAt(kRulerRow, kRulerColumn, console::colour::kBright, ruler);
    console::SetColours(console::colour::kNormal);
    display.lastMarkerPosition = static_cast<int16_t>(position);
}

void ShowChanged(ProgressDisplay& display, int16_t recordsChanged) {
    WriteCount(12, display.recordsChanged, recordsChanged);
}

void ScreenProgress::Started(const PassSettings& settings, const PassTotals& totals) {
    Paint(display_, totals.recordCount, settings.databaseName, settings.fields->fieldCount,
          static_cast<int16_t>(settings.list->entries.size()));
}

void ScreenProgress::BeforeRecord(const PassTotals& totals) {
    totals_ = totals;
    try {
        console::Poll();
    } catch (...) {
        quit_ = true;
        throw;
    }
}

void ScreenProgress::RecordRead(const PassTotals& totals) {
    totals_ = totals;
    ShowRecordRead(display_, totals.recordsRead);
}

// "Records changed" counts what reached the data file: it moves on when a barrier sends the
// records held, so that a quit or a failure never leaves it claiming more.
void ScreenProgress::ChangesWritten(const PassTotals& totals) {
    totals_ = totals;
    if (!quit_) ShowChanged(display_, totals.recordsChanged);
}

void ScreenProgress::Ended(const PassTotals& totals) {
    totals_ = totals;
    try {
        console::Flush();
    } catch (...) {
        // The end of the pass is told while a failure may be on its way out.
    }
}

}  // namespace engine
