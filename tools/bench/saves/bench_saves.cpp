// Whole-file saves where files crowd, side by side in one run. Run by hand:
//
//     bench_saves [files] [neighbours]      (defaults 10000 and 100000)
//
// Extraction: an archive of `files` small files is extracted by the install
// archive into one folder, by turns with unzip of a zip of the same files.
// Saves: a text is saved with TStrings::SaveToFile 2,000 times in a folder
// beside `neighbours` other files, by turns with the same saves in an empty
// folder. Each step runs three times in a process of its own; the step times
// its own work (processor time: user and system, and wall time), unzip is
// timed whole. Every run's figures are printed, and the ratios of the best.
// Work files go to /dev/shm when it is there ($BENCH_DIR chooses another place).

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "installer/engine/cmp_TKvraCompress/cmp_TKvraCompress.h"
#include "installer/engine/registration.h"
#include "platform/rtl/strings.h"
#include "platform/system/machine.h"
#include "platform/ui/forms.h"

extern char **environ;

namespace fs = std::filesystem;

namespace
{

constexpr int Saves = 2000;

struct TTimes {
    double cpu = 1e9, wall = 1e9;
};

double CpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string Windows(const fs::path &host)
{
    return "Z:" + host.string();
}

std::string FileName(size_t i)
{
    return "file" + std::to_string(i) + ".txt";
}

// One step in this process: its own work timed, the times on stdout.
int RunStep(const std::string &step, const fs::path &work, size_t count)
{
    setenv("WINROOT", (work / "winroot").c_str(), 1);
    Machine();
    const double cpu = CpuSeconds(RUSAGE_SELF);
    const auto start = std::chrono::steady_clock::now();
    if (step == "pack" || step == "extract") {
        TKvraCompress kc(nullptr);
        kc.SetCompressedFile(Windows(work / "files.kvr"));
        kc.SetExtractDirectory(Windows(work / "out"));
        for (size_t i = 0; i < count; ++i)
            kc.FilesToProcess()->Add(Windows(work / "files" / FileName(i)));
        if (step == "pack")
            kc.ArchiveFiles(false, 0);
        else
            kc.ExtractFiles();
    } else if (step == "save-crowded" || step == "save-empty") {
        const std::string file = (work / (step == "save-crowded" ? "crowded" : "empty") / "document.txt").string();
        TStringList lines;
        for (int i = 0; i < Saves; ++i) {
            lines.SetText("a document of a few lines\nsaved again and again\n" + std::to_string(i));
            lines.SaveToFile(file);
        }
    } else {
        return 2;
    }
    std::printf("%.6f %.6f\n", CpuSeconds(RUSAGE_SELF) - cpu,
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}

// Runs a command, cwd its folder; timed is true when it prints its own times.
TTimes Run(const std::vector<std::string> &args, const fs::path &cwd, bool timed)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0)
        std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const double cpu = CpuSeconds(RUSAGE_CHILDREN);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string printed;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", args[0].c_str());
        std::exit(1);
    }
    TTimes t { CpuSeconds(RUSAGE_CHILDREN) - cpu,
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() };
    if (timed && std::sscanf(printed.c_str(), "%lf %lf", &t.cpu, &t.wall) != 2) {
        std::fprintf(stderr, "%s printed no times\n", args[0].c_str());
        std::exit(1);
    }
    return t;
}

void Keep(TTimes &best, const TTimes &t)
{
    best.cpu = std::min(best.cpu, t.cpu);
    best.wall = std::min(best.wall, t.wall);
}

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc == 5 && std::string(argv[1]) == "--step")
        return RunStep(argv[2], argv[3], std::strtoul(argv[4], nullptr, 10));

    const size_t files = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    const size_t neighbours = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100000;
    const char *place = std::getenv("BENCH_DIR");
    const fs::path base = place ? fs::path(place) : fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "bs-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    const fs::path work = pattern;
    const std::string self = fs::canonical("/proc/self/exe").string();
    const std::string count = std::to_string(files);
    const auto step = [&](const char *name) { return std::vector<std::string> { self, "--step", name, work.string(), count }; };

    std::printf("making %zu files to extract and %zu neighbours in %s ...\n", files, neighbours, work.c_str());
    fs::create_directories(work / "files");
    for (size_t i = 0; i < files; ++i)
        std::ofstream(work / "files" / FileName(i)) << "line " << i << " of a small file\n" << std::string(i % 700, 'x');
    fs::create_directories(work / "crowded");
    fs::create_directories(work / "empty");
    for (size_t i = 0; i < neighbours; ++i)
        std::ofstream(work / "crowded" / ("neighbour" + std::to_string(i) + ".txt")) << i;
    Run(step("pack"), work, true);
    Run({ "zip", "-q", "-r", "-6", (work / "files.zip").string(), "." }, work / "files", false);

    const auto clearOut = [&] {
        fs::remove_all(work / "out");
        fs::create_directories(work / "out");
    };
    TTimes extract, unzip, crowded, empty;
    std::printf("%-34s %9s %9s\n", "", "cpu s", "wall s");
    for (int run = 1; run <= 3; ++run) {
        clearOut();
        const TTimes e = Run(step("extract"), work, true);
        clearOut();
        const TTimes u = Run({ "unzip", "-q", "-o", (work / "files.zip").string(), "-d", (work / "out").string() }, work, false);
        const TTimes c = Run(step("save-crowded"), work, true);
        const TTimes m = Run(step("save-empty"), work, true);
        std::printf("run %d: %-27s %9.3f %9.3f\n", run, "extract, one folder", e.cpu, e.wall);
        std::printf("run %d: %-27s %9.3f %9.3f\n", run, "unzip -q, one folder", u.cpu, u.wall);
        std::printf("run %d: %-27s %9.3f %9.3f\n", run, "saves beside the neighbours", c.cpu, c.wall);
        std::printf("run %d: %-27s %9.3f %9.3f\n", run, "saves in an empty folder", m.cpu, m.wall);
        std::printf("run %d: ratios (cpu / wall): extract / unzip %.3f / %.3f   crowded / empty %.3f / %.3f\n", run,
            e.cpu / u.cpu, e.wall / u.wall, c.cpu / m.cpu, c.wall / m.wall);
        Keep(extract, e);
        Keep(unzip, u);
        Keep(crowded, c);
        Keep(empty, m);
    }
    std::printf("best of 3 (cpu / wall): extract / unzip %.3f / %.3f (aim 1.0)   crowded / empty %.3f / %.3f (aim 1.5)\n",
        extract.cpu / unzip.cpu, extract.wall / unzip.wall, crowded.cpu / empty.cpu, crowded.wall / empty.wall);
    const bool same = fs::exists(work / "out" / FileName(files - 1));
    if (!std::getenv("BENCH_KEEP"))
        fs::remove_all(work);
    return same ? 0 : 1;
}
