/*
 * Creates a temporary folder the first time a path is asked for, keeps it in a function-local
 * static so that later calls share it, and overwrites the files in it from one fuzz input to the
 * next.
 */
#include "fuzz_files.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "console/console.h"
#include "console/headless.h"

namespace fuzzfiles {
namespace {

// Removed when the process ends normally; a crash leaves it for the post-mortem.
struct Scratch {
    std::string path;
    Scratch() {
        // mkdtemp writes the folder's real name over the six X's in place, so it needs a writable
        // string.
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ::abort();
        path = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

Scratch& TheScratch() {
    static Scratch scratch;
    return scratch;
}

}  // namespace

std::string ScratchPath(const std::string& name) {
    return TheScratch().path + "/" + name;
}

void WriteScratch(const std::string& name, std::string_view bytes) {
    std::ofstream out(ScratchPath(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void OpenConsoleOnce() {
    static console::Session session(std::make_unique<console::HeadlessBackend>());
}

}  // namespace fuzzfiles
