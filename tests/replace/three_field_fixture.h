#pragma once
// Runs without screens against PHONES with the fields NAME (10), PHONE (14) and NOTE (6):
// records of 31 bytes, whose last byte, in no field, is '#' so that a change to it shows.

#include <string>
#include <vector>

#include "record_files.h"
#include "run_fixture.h"

namespace replace_test {

inline const std::string kThreeFieldHeader = "NAME,10\r\nPHONE,14\r\nNOTE,6\r\n\x1a";
inline const std::vector<int> kThreeFieldLengths = {10, 14, 6};

inline std::string Rec(const std::string& name, const std::string& phone = "",
                       const std::string& note = "") {
    return testfiles::Record(kThreeFieldLengths, {name, phone, note}, '#');
}

// A record as the old-record file stores it: without its last byte.
inline std::string Image(const std::string& record) {
    return record.substr(0, record.size() - 1);
}

class ThreeFieldFixture : public RunFixture {
  protected:
    using Result = BatchResult;

    void SetUp() override {
        RunFixture::SetUp();
        WriteFile("PHONES.HDR", kThreeFieldHeader);
    }

    // The program without screens, with --database PHONES before the options.
    Result Batch(const std::vector<std::string>& options) {
        std::vector<std::string> arguments = {"--database", "PHONES"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return RunWithoutScreens(arguments);
    }
};

}  // namespace replace_test
