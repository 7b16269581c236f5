// The upper-casing every part shares.
#include "dbfile/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(UpperAscii, OnlyTheBytesAToZChange) {
    const struct {
        std::string text;
        std::string upper;
    } cases[] = {
        {"", ""},
        {"az", "AZ"},  // both ends of the range
        {"AZ", "AZ"},
        {"elmcrest Rd", "ELMCREST RD"},
        {"`{", "`{"},  // the bytes just below a and just above z
        {"@[", "@["},  // and those around A..Z
        {"\x81\x82\xe1\xfa\xc1\xda", "\x81\x82\xe1\xfa\xc1\xda"},  // code page 437 letters stay
        {"a\0z"s, "A\0Z"s},
        {"\x7f\xff", "\x7f\xff"},
    };
    for (const auto& c : cases) EXPECT_EQ(dbfile::UpperAscii(c.text), c.upper) << c.text;
}

}  // namespace
