// Every test executable starts here: no display (or one of its own, with a
// window manager, for the tests that need it), a fresh machine root of its
// own, and a pinned time zone, so that results do not depend on the host.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class MachineRootEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvex-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        root_ = pattern;
        setenv("WINROOT", root_.c_str(), 1);
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!std::getenv("ORVEX_KEEP_WINROOT"))
            std::filesystem::remove_all(root_, ignored);
    }

private:
    std::string root_;
};

} // namespace

// Generated for each test program (cmake/Orvex.cmake): registers the classes
// of the libraries it links.
void RegisterTestedClasses();

int main(int argc, char **argv)
{
    // The tests on the display (see on_the_display.h) run the program again
    // on an X server of its own, which sets QT_QPA_PLATFORM=xcb.
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if (std::getenv("ORVEX_ON_THE_DISPLAY") && (!platform || std::string(platform) != "xcb")) {
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::vector<char *> args { const_cast<char *>("sh"), const_cast<char *>(ORVEX_WINDOW_MANAGER_SCRIPT),
            const_cast<char *>(self.c_str()) };
        args.insert(args.end(), argv + 1, argv + argc);
        args.push_back(nullptr);
        execv("/bin/sh", args.data());
        return 127;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "UTC", 1);
    tzset();
    RegisterTestedClasses();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new MachineRootEnvironment);
    return RUN_ALL_TESTS();
}
