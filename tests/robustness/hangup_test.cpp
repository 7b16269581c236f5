// A terminal that goes away while a line is read: the program ends instead of spinning.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>

#include "console/console.h"
#include "console/headless.h"
#include "pty_program.h"
#include "temp_dir.h"

namespace {

struct Quit {};

// A polling point of the terminal does not look again within a millisecond of its last
// look: the F10 of a hang-up met while the line was read must be noted by then.
class DeviceWhosePollingPointsDoNotLook final : public console::HeadlessBackend {
  public:
    std::optional<console::InputEvent> NextInputIfDue() override { return std::nullopt; }
};

TEST(HangUp, EndsTheLineBeingReadAndQuitsAtTheNextPollingPoint) {
    for (const bool pollingPointsLook : {true, false}) {
        SCOPED_TRACE(pollingPointsLook ? "polling points look" : "polling points do not look");
        std::unique_ptr<console::HeadlessBackend> device;
        if (pollingPointsLook) {
            device = std::make_unique<console::HeadlessBackend>();
        } else {
            device = std::make_unique<DeviceWhosePollingPointsDoNotLook>();
        }
        device->Type("PHO");
        device->HangUp();
        console::Session session(std::move(device));
        bool quit = false;
        console::ArmFunctionKey(console::FunctionKey::kF10, [&quit] { quit = true; });
        EXPECT_EQ(console::ReadLine(), "PHO");
        EXPECT_FALSE(quit) << "handlers stay held while the line is read";
        console::Poll();
        EXPECT_TRUE(quit);
    }
}

TEST(HangUp, ALineEndedByEnterBeforeTheHangUpIsWhole) {
    auto device = std::make_unique<console::HeadlessBackend>();
    device->Type("AB\rCD");
    device->HangUp();
    console::Session session(std::move(device));
    EXPECT_EQ(console::ReadLine(), "AB");
    EXPECT_EQ(console::ReadLine(), "CD");
    EXPECT_EQ(console::ReadLine(), "");
}

// From the title screen through the file names form with a database that does not exist,
// to the prompt for another name.
void ToDatabasePrompt(robustness::PtyProgram& program) {
    ASSERT_TRUE(std::filesystem::exists(robustness::SwapwrightPath())) << "swapwright is not built";
    ASSERT_TRUE(program.WaitFor("Version")) << program.output();
    program.Send(robustness::kF9);
    ASSERT_TRUE(program.WaitFor("This program will perform")) << program.output();
    const size_t introShown = program.output().size();
    program.Send(robustness::kF9);
    ASSERT_TRUE(program.WaitFor("Name of PC-FILE database:", introShown)) << program.output();
    program.Send("NOSUCH");
    program.Send(robustness::kF9);
    ASSERT_TRUE(program.WaitFor("Enter database name")) << program.output();
}

class ProgramHangUp : public ::testing::TestWithParam<bool> {};

// At the database prompt, the terminal hangs up (with SIGHUP as a controlling terminal
// gets, or only its input ending): the program ends as SIGHUP ends it, with status 129, and
// changes nothing.
TEST_P(ProgramHangUp, AtTheDatabasePromptEndsTheProgram) {
    testsupport::TempDir dir;
    robustness::PtyProgram program(robustness::SwapwrightPath(), dir.path(), GetParam());
    ASSERT_NO_FATAL_FAILURE(ToDatabasePrompt(program));
    program.Send("PART");
    program.CloseMaster();
    const std::optional<int> status = program.WaitForExit(robustness::kHangGuardSeconds);
    ASSERT_TRUE(status.has_value()) << "still running 10 s after the hang-up";
    EXPECT_TRUE(WIFEXITED(*status)) << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 128 + SIGHUP);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "no file is created";
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutSighup, ProgramHangUp, ::testing::Bool());

class QuitSignalAtThePrompt : public ::testing::TestWithParam<int> {};

// A shutdown sends SIGTERM (or the user presses Ctrl-C) while a name is half typed: the
// program ends at once, without waiting for Enter, with status 128 + the signal's number,
// and changes nothing.
TEST_P(QuitSignalAtThePrompt, EndsTheProgramWithoutEnter) {
    testsupport::TempDir dir;
    robustness::PtyProgram program(robustness::SwapwrightPath(), dir.path(), true);
    ASSERT_NO_FATAL_FAILURE(ToDatabasePrompt(program));
    const size_t prompted = program.output().size();
    // Each letter is drawn on its own; a Q is in no control sequence, so its echo tells that
    // the whole name has been read.
    program.Send("PARTQ");
    ASSERT_TRUE(program.WaitFor("Q", prompted)) << "the typed name is echoed";
    kill(program.pid(), GetParam());
    const std::optional<int> status = program.WaitForExit(robustness::kHangGuardSeconds);
    ASSERT_TRUE(status.has_value()) << "still running 10 s after the signal";
    EXPECT_TRUE(WIFEXITED(*status)) << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 128 + GetParam());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "no file is created";
}

INSTANTIATE_TEST_SUITE_P(TermAndInt, QuitSignalAtThePrompt, ::testing::Values(SIGTERM, SIGINT));

}  // namespace

namespace {

TEST(Resize, BelowTheScreenSizeAndBackDuringAFormRedrawsTheForm) {
    testsupport::TempDir dir;
    robustness::PtyProgram program(robustness::SwapwrightPath(), dir.path(), true);
    ASSERT_TRUE(program.WaitFor("Version")) << program.output();
    program.Send(robustness::kF9);
    ASSERT_TRUE(program.WaitFor("This program will perform"));
    const size_t introShown = program.output().size();
    program.Send(robustness::kF9);
    ASSERT_TRUE(program.WaitFor("Name of PC-FILE database:", introShown));
    const size_t formShown = program.output().size();
    program.Resize(20, 60);
    ASSERT_TRUE(program.WaitFor("Please enlarge the terminal to 80x25.", formShown))
        << program.output();
    const size_t enlargeShown = program.output().size();
    program.Resize(25, 80);
    EXPECT_TRUE(program.WaitFor("Name of PC-FILE database:", enlargeShown))
        << "the form is not drawn again";
    EXPECT_GT(enlargeShown, formShown);
    program.Send(robustness::kF10);
    const std::optional<int> status = program.WaitForExit(robustness::kHangGuardSeconds);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

}  // namespace
