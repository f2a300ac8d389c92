// The application's start beside a bare Qt window's, measured in the same run: each round starts
// the application (kiplo beside the benchmarks' folder, or the one KIPLO_LAUNCH_APP names, on a scratch home of the benchmark's own
// with every permission granted, so it opens on the camera screen) and the floor (bench_launch_floor:
// a Qt Widgets window of the same size, built with Qt alone), the order turning every round, and
// reads the seconds since each process began from what it prints: the application's "⏱ [Launch]"
// line once its camera's first picture is shown, then it is asked to end (a termination request,
// as Ctrl+C) and waited for.
// Reports the medians of the application's stages ("<stage>_s": "main", "window", "picture" …),
// the floor's ("floor_main_s", "floor_window_s"), and "ratio", the window's over the floor's.
// "load" is the load average when the run ends. Needs a display (run it under xvfb-run) and the
// generated bundle; the first round of each side warms the disk cache and is not counted. The
// goal names 8 processors: `taskset -c 0-7 bench/bench_launch`.

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int kRounds = 9;

fs::path beside(const std::string& name)
{
    return fs::canonical("/proc/self/exe").parent_path() / name;
}

// A scratch home whose stores grant every permission (camera, microphone, photo library,
// tracking), so that the application opens on the camera screen, not its first-run gate.
const std::string& grantedHome()
{
    static const std::string home = [] {
        std::string dir = (fs::temp_directory_path() / "kiplo-bench-launch-XXXXXX").string();
        if (!mkdtemp(dir.data()))
            return std::string();
        fs::create_directories(fs::path(dir) / "Preferences");
        std::ofstream(fs::path(dir) / "Preferences" / "Permissions.json")
            << R"({"camera": 3, "microphone": 3, "photoLibrary": 3, "tracking": 3})";
        return dir;
    }();
    return home;
}

// Runs `program` with `env` added to this process's environment, and hands each line it prints
// to `line` until that returns true; then asks it to end and waits. The lines read, or none when
// it ended first or printed nothing for a minute.
std::optional<std::vector<std::string>> runUntil(const std::string& program, const std::vector<std::string>& env,
                                                 const std::function<bool(const std::string&)>& line)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return std::nullopt;
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    for (const std::string& add : env) {
        const std::string key = add.substr(0, add.find('=') + 1);
        std::erase_if(environment, [&](const std::string& e) { return e.rfind(key, 0) == 0; });
        environment.push_back(add);
    }
    std::erase_if(environment, [](const std::string& e) { return e.rfind("KIPLO_QUIET=", 0) == 0; });
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return std::nullopt;
    }
    std::vector<std::string> lines;
    std::string pending;
    bool found = false;
    for (bool open = true; open && !found;) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 60000) <= 0)
            break;
        char buffer[4096];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        open = n > 0;
        pending.append(buffer, size_t(std::max<ssize_t>(n, 0)));
        for (size_t end; !found && (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            lines.push_back(pending.substr(0, end));
            found = line(lines.back());
        }
    }
    kill(pid, SIGTERM);
    // The rest of its output, so that it never blocks on a full pipe while it ends.
    char buffer[4096];
    while (read(out[0], buffer, sizeof buffer) > 0) {
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!found)
        return std::nullopt;
    return lines;
}

// The stages of "⏱ [Launch] window 0.41 s, camera picture 0.93 s (main 0.12, application …)".
std::map<std::string, double> stagesOf(const std::string& line)
{
    std::map<std::string, double> stages;
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
        return stages;
    static const std::regex stage(R"(([a-z ]+) ([0-9.]+))");
    const std::string list = line.substr(open + 1, close - open - 1);
    for (std::sregex_iterator it(list.begin(), list.end(), stage), end; it != end; ++it) {
        std::string name = (*it)[1].str();
        name.erase(0, name.find_first_not_of(' '));
        stages[name == "camera picture" ? "picture" : name] = std::stod((*it)[2].str());
    }
    return stages;
}

// The application started: KIPLO_LAUNCH_APP, else kiplo beside the benchmarks' folder.
std::string application()
{
    const char* named = std::getenv("KIPLO_LAUNCH_APP");
    return named && *named ? std::string(named) : beside("../kiplo").string();
}

std::optional<std::map<std::string, double>> launchApplication()
{
    std::string launch;
    const auto lines = runUntil(application(),
                                {"KIPLO_HOME=" + grantedHome(), "KIPLO_BUNDLE=" + kiplo::Bundle::root().toStdString()},
                                [&](const std::string& l) {
                                    if (l.find("⏱ [Launch]") == std::string::npos)
                                        return false;
                                    launch = l;
                                    return true;
                                });
    auto stages = stagesOf(launch);
    if (!lines || !stages.count("window") || !stages.count("picture"))
        return std::nullopt;
    return stages;
}

std::optional<std::map<std::string, double>> launchFloor()
{
    double main = 0, window = 0;
    const auto lines = runUntil(beside("bench_launch_floor").string(), {}, [&](const std::string& l) {
        return std::sscanf(l.c_str(), "bare window %lf %lf", &main, &window) == 2;
    });
    if (!lines)
        return std::nullopt;
    return std::map<std::string, double>{{"main", main}, {"window", window}};
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_Launch(benchmark::State& state)
{
    if (grantedHome().empty()) {
        state.SkipWithError("no scratch home");
        return;
    }
    std::map<std::string, std::vector<double>> app, floor;
    // One start of each first: the disk cache warmed, the home's stores made.
    if (!launchApplication() || !launchFloor()) {
        state.SkipWithError("the application or the floor did not show its window (is there a display?)");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            const bool application = (round + side) % 2 == 0;
            const auto stages = application ? launchApplication() : launchFloor();
            if (!stages) {
                state.SkipWithError(application ? "the application showed no camera picture" : "the floor showed no window");
                return;
            }
            for (const auto& [name, seconds] : *stages)
                (application ? app : floor)[name].push_back(seconds);
        }
        ++round;
    }
    for (const auto& [name, seconds] : app)
        state.counters[name + "_s"] = median(seconds);
    for (const auto& [name, seconds] : floor)
        state.counters["floor_" + name + "_s"] = median(seconds);
    const double floorWindow = median(floor["window"]);
    state.counters["ratio"] = floorWindow > 0 ? median(app["window"]) / floorWindow : 0;
    state.counters["load"] = kiplo::bench::oneMinuteLoad();
}

} // namespace

BENCHMARK(BM_Launch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kRounds);

int main(int argc, char** argv)
{
    kiplo::bench::requireInputs({.bundle = true,
                                 .files = {application(), beside("bench_launch_floor").string()}});
    return kiplo::bench::runBenchmarks(argc, argv);
}
