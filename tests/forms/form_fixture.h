#pragma once
// A headless console and one Forms for each test, with helpers to define forms and to read
// cells of the screen model.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/headless.h"
#include "forms/form.h"

namespace forms::testing_support {

class FormTest : public ::testing::Test {
  protected:
    FormTest() {
        auto device = std::make_unique<console::HeadlessBackend>();
        device->TypeOnlyWhenWaited();  // each key as the form waits for it
        backend = device.get();
        session = std::make_unique<console::Session>(std::move(device));
        console::ArmFunctionKey(console::FunctionKey::kF9,
                                [this] { forms.state.continueFlag = 1; });
    }

    // Appends an item to the current form and returns its number.
    int16_t AddItem(std::string text, std::string code, int row, int column, int width, int kind) {
        const int16_t number = ++forms.table.itemCount;
        forms.table.items[number] = FormItem{std::move(text),
                                             std::move(code),
                                             static_cast<int16_t>(row),
                                             static_cast<int16_t>(column),
                                             static_cast<int16_t>(width),
                                             static_cast<int16_t>(kind)};
        return number;
    }

    void Press(const std::vector<int>& keys) {
        for (int key : keys) backend->Press(key);
    }

    // The glyphs of `count` cells from (row, column), as UTF-8.
    static std::string Cells(int row, int column, int count) {
        std::string text;
        for (int c = column; c < column + count; ++c) {
            text += console::Cp437ToUtf8(console::CurrentScreen().at(row, c).ch);
        }
        return text;
    }

    static std::string Repeat(std::string_view glyph, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += glyph;
        return text;
    }

    // "fg/bg" of every cell in the run, or "mixed" when they differ.
    static std::string Colours(int row, int column, int count) {
        const console::Screen& screen = console::CurrentScreen();
        const console::Cell& first = screen.at(row, column);
        for (int c = column; c < column + count; ++c) {
            const console::Cell& cell = screen.at(row, c);
            if (cell.fg != first.fg || cell.bg != first.bg) return "mixed";
        }
        return std::to_string(first.fg) + "/" + std::to_string(first.bg);
    }

    static std::string CurrentColours() {
        const console::Screen& screen = console::CurrentScreen();
        return std::to_string(screen.fg) + "/" + std::to_string(screen.bg);
    }

    console::HeadlessBackend* backend = nullptr;
    std::unique_ptr<console::Session> session;
    Forms forms;
};

}  // namespace forms::testing_support
