// kiplo-lab camcorder-setup: a format given is stored before the camera is set up; one the disk
// does not keep ends the command with the reason and an error, not with the format printed as
// stored.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <string>

#include "lab_test_support.h"

namespace kt = kiplo::testing;

namespace {

// In the child: its files cannot grow past a byte, as a full disk stops them (its output goes
// through pipes, which the limit leaves alone).
void fillTheDisk()
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 0;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

} // namespace

TEST(CamcorderSetupLab, AFormatTheDiskDoesNotKeepEndsTheCommandWithTheReason)
{
    if (!kt::labAvailable())
        GTEST_SKIP() << "no kiplo-lab beside the tests";
    struct Case {
        const char* name;
        bool fullDisk;
        int exitCode;
        const char* said;    // a line the command prints
        const char* notSaid; // one it must not
    };
    const Case cases[] = {
        {"kept", false, 0, "selectedFormat_width=1280.0 selectedFormat_height=720.0 selectedFormat_fps=30",
         "was not kept"},
        {"on a full disk", true, 1,
         "camcorder-setup: the format 1280x720@30 was not kept: could not write ", "selectedFormat_width="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kt::LabRun run =
            kt::runLabProcess("camcorder-setup", {"--format", "1280x720@30"}, c.fullDisk ? fillTheDisk : nullptr);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find(c.notSaid), std::string::npos) << run.output;
        if (c.fullDisk) {
            EXPECT_NE(run.output.find("/Preferences/UserDefaults.json: File too large\n"), std::string::npos)
                << "the system's reason: " << run.output;
        }
    }
}
