// Code page 437 text as a JSON string, put together a glyph at a time, must be the string the
// JSON library makes of the whole text, and read back as the text's glyphs.

#include "console/json_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "console/cp437.h"

namespace {

std::vector<std::string> Texts() {
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte) everyByte += static_cast<char>(byte);
    std::vector<std::string> texts = {"",
                                      "Smith",
                                      "say \"hi\"",
                                      "C:\\DOS\\",
                                      "\x01\x1F\x7F",
                                      std::string("a\0b", 3),
                                      "\xE9t\xE9 \xC9\xDB",
                                      everyByte};
    // Plain ASCII is taken several bytes at a time: each byte at each place among them.
    for (int byte = 0; byte < 256; ++byte) {
        for (size_t place = 0; place < 16; ++place) {
            std::string text(16, 'x');
            text[place] = static_cast<char>(byte);
            texts.push_back(text);
        }
    }
    std::mt19937 random(2612);
    std::uniform_int_distribution<int> length(0, 40), byte(0, 255);
    for (int i = 0; i < 200; ++i) {
        std::string text(static_cast<size_t>(length(random)), ' ');
        for (char& c : text) c = static_cast<char>(byte(random));
        texts.push_back(text);
    }
    return texts;
}

TEST(JsonText, IsTheLibrarysStringOfTheWholeTextAndReadsBackAsItsGlyphs) {
    for (const std::string& text : Texts()) {
        std::string out = "{\"x\":";
        console::AppendJsonText(out, text);
        EXPECT_EQ(out, "{\"x\":" + nlohmann::json(console::VisibleText(text)).dump())
            << testing::PrintToString(text);
        EXPECT_EQ(nlohmann::json::parse(out + "}")["x"], console::VisibleText(text));
    }
}

}  // namespace
