// The cost of the screen model per written character, and of a polling point.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "console/console.h"
#include "console/headless.h"
#include "console/screen.h"

namespace {

// A row of the progress screen: a label and a value, as the record pass rewrites it.
void BM_WriteTextPerCharacter(benchmark::State& state) {
    console::Screen screen;
    const std::string text(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        console::Locate(screen, 12, 1);
        console::WriteText(screen, text, false);
        benchmark::DoNotOptimize(screen.cells.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteTextPerCharacter)->Arg(8)->Arg(79);

// Ending lines on row 24, where every line end scrolls rows 1 to 24.
void BM_ScrollingLineEnd(benchmark::State& state) {
    console::Screen screen;
    console::Locate(screen, 24, 1);
    for (auto _ : state) {
        console::WriteText(screen, "Device I/O Error", true);
        benchmark::DoNotOptimize(screen.cells.data());
    }
}
BENCHMARK(BM_ScrollingLineEnd);

// The record loop's polling point with nothing typed.
void BM_IdlePoll(benchmark::State& state) {
    console::Session session(std::make_unique<console::HeadlessBackend>());
    for (auto _ : state) console::Poll();
}
BENCHMARK(BM_IdlePoll);

}  // namespace

BENCHMARK_MAIN();
