// What the warnings tell of a search text file, gathered from its bytes as they are read: the
// same facts wherever the reads cut the bytes, and nothing after the end marker taken for
// text before it.

#include "replace/batch_warnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ScanCase {
    const char* name;
    std::string bytes;
    bool utf8BeyondAscii;  // before the end marker
    int linesAfterEndMarker;
};
void PrintTo(const ScanCase& c, std::ostream* os) {
    *os << c.name;
}

class SearchTextScanTest : public ::testing::TestWithParam<ScanCase> {};

// Taken whole, in two pieces cut anywhere, and a byte at a time.
TEST_P(SearchTextScanTest, TheSameFactsWhereverTheReadsCutTheBytes) {
    const ScanCase& c = GetParam();
    std::vector<std::vector<std::string>> readings = {{c.bytes}};
    for (size_t cut = 0; cut <= c.bytes.size(); ++cut)
        readings.push_back({c.bytes.substr(0, cut), c.bytes.substr(cut)});
    std::vector<std::string> bytes;
    for (const char byte : c.bytes) bytes.emplace_back(1, byte);
    readings.push_back(bytes);
    for (size_t i = 0; i < readings.size(); ++i) {
        SCOPED_TRACE(i == 0                     ? "whole"
                     : i + 1 == readings.size() ? "bytes"
                                                : "cut " + std::to_string(i - 1));
        replace::SearchTextScan scan;
        for (const std::string& piece : readings[i]) scan.Take(piece);
        EXPECT_EQ(scan.Utf8BeyondAscii(), c.utf8BeyondAscii);
        EXPECT_EQ(scan.LinesAfterEndMarker(), c.linesAfterEndMarker);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchTextScanTest,
    ::testing::Values(
        ScanCase{"AsciiOnly", "NAME,,Smith,Smyth\r\n\x1a", false, 0},
        ScanCase{"Utf8BeforeTheEndMarker", "NAME,,Smith,Sm\xC3\xAFth\r\n\x1a", true, 0},
        ScanCase{"Utf8AfterTheEndMarkerOnly",
                 "NAME,,Smith,Smyth\r\n\x1aNAME,,Smith,Sm\xC3\xAFth\r\n", false, 1},
        ScanCase{"CodePage437Bytes", "NAME,,Smith,Sm\x8Bth\r\n", false, 0},
        ScanCase{"Utf8ThenCodePage437Bytes", "NAME,,Sm\xC3\xAFth,Sm\x8Bth\r\n", false, 0},
        ScanCase{"ACharacterCutByTheEndMarker", "NAME,,Smith,Sm\xC3\x1a\xAFth\r\n", false, 1},
        ScanCase{"ACharacterCutByTheFilesEnd", "NAME,,Smith,Sm\xC3\xAFth\xE2\x82", false, 0},
        ScanCase{"LinesAfterTheEndMarker", "a\x1a\r\nx\r\n\r\n\x1a\x1ay\nz", false, 3},
        ScanCase{"NothingButLineEndsAndMarkersAfterIt", "a\x1a\x1a\r\n\x1a\n\r\n", false, 0}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

}  // namespace
