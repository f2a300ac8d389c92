// Every quoted include under src/ must follow the dependency table of docs/ARCHITECTURE.md, and
// every library's CMake DEPS must name each library it includes. Inside the camera house two more
// rules hold: only the camera screen's facade and its view tree include the facade's header, and
// the capture pipeline's core includes none of its screens.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Rule {
    std::string folder;            // below src/, e.g. "ai/clients"
    std::set<std::string> allowed; // folders it may include besides itself
};

std::string trim(std::string s)
{
    const auto b = s.find_first_not_of(" \t`");
    const auto e = s.find_last_not_of(" \t`");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

fs::path root() { return fs::path(kiplo::testing::sourcePath(QString()).toStdString()); }

// The rows between the table's markers: | library | folder | may include |
std::map<std::string, Rule> parseTable(const std::string& doc, std::string* error)
{
    std::map<std::string, Rule> rules;
    const auto begin = doc.find("<!-- dependency-table -->");
    const auto end = doc.find("<!-- /dependency-table -->");
    if (begin == std::string::npos || end == std::string::npos || end < begin) {
        *error = "docs/ARCHITECTURE.md has no dependency table markers";
        return rules;
    }
    std::istringstream lines(doc.substr(begin, end - begin));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("| src/", 0) != 0)
            continue;
        std::vector<std::string> cells;
        std::stringstream row(line.substr(1));
        std::string cell;
        while (std::getline(row, cell, '|'))
            cells.push_back(trim(cell));
        if (cells.size() < 3)
            continue;
        Rule rule;
        rule.folder = cells[0].substr(4); // "src/x"
        std::stringstream deps(cells[2]);
        std::string dep;
        while (std::getline(deps, dep, ',')) {
            dep = trim(dep);
            if (!dep.empty() && dep != "—")
                rule.allowed.insert(dep);
        }
        rules[rule.folder] = rule;
    }
    return rules;
}

// The folder an include path belongs to: the longest folder of the table it starts with.
std::string folderOf(const std::string& include, const std::map<std::string, Rule>& rules)
{
    std::string best;
    for (const auto& [folder, rule] : rules)
        if (include.rfind(folder + "/", 0) == 0 && folder.size() > best.size())
            best = folder;
    return best;
}

std::string libraryOf(std::string folder)
{
    std::replace(folder.begin(), folder.end(), '/', '_');
    return "kiplo_" + folder;
}

// Each quoted include of the sources (.h, .cpp) below `dir`: `visit(rel, file, line, target)`
// with the file's path below `src`, for the files `wanted(rel)` takes.
void forEachInclude(const fs::path& src, const fs::path& dir, const std::function<bool(const std::string&)>& wanted,
                    const std::function<void(const std::string&, const fs::path&, int, const std::string&)>& visit)
{
    const std::regex includeLine(R"(^\s*#\s*include\s*"([^"]+)\")");
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const auto ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
            continue;
        const std::string rel = fs::relative(entry.path(), src).generic_string();
        if (!wanted(rel))
            continue;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch m;
            if (std::regex_search(line, m, includeLine))
                visit(rel, entry.path(), number, m[1]);
        }
    }
}

// Problems found in src/ against the table, one line each ("file:line …").
std::vector<std::string> check(const fs::path& src, const std::map<std::string, Rule>& rules)
{
    std::vector<std::string> problems;
    std::map<std::string, std::set<std::string>> used; // folder → folders it includes
    const auto inTable = [&](const std::string& rel) {
        if (!folderOf(rel, rules).empty())
            return true;
        problems.push_back("src/" + rel + ": its folder is not in the dependency table");
        return false;
    };
    forEachInclude(src, src, inTable, [&](const std::string& rel, const fs::path& file, int number, const std::string& target) {
        const std::string from = folderOf(rel, rules);
        const std::string where = "src/" + rel + ":" + std::to_string(number);
        if (target.find('/') == std::string::npos) {
            if (!fs::exists(file.parent_path() / target))
                problems.push_back(where + " includes \"" + target + "\", which is not beside it");
            return;
        }
        const std::string to = folderOf(target, rules);
        if (to.empty()) {
            problems.push_back(where + " includes \"" + target + "\" from no library of the table");
            return;
        }
        if (to == from)
            return;
        used[from].insert(to);
        if (!rules.at(from).allowed.count(to))
            problems.push_back(where + " includes \"" + target + "\": " + from + " may not include " + to);
    });
    // CMake DEPS state what is included (no transitive luck).
    const std::regex depsToken(R"(\$\{KIPLO_ALL_LIBRARIES\}|kiplo_[A-Za-z0-9_]+)");
    for (const auto& [from, targets] : used) {
        const std::string cmake = readFile(src / from / "CMakeLists.txt");
        const auto at = cmake.find("DEPS");
        std::set<std::string> deps;
        if (at != std::string::npos) {
            const std::string tail = cmake.substr(at, cmake.find(')', at) - at);
            for (std::sregex_iterator it(tail.begin(), tail.end(), depsToken), e; it != e; ++it)
                deps.insert(it->str());
        }
        if (deps.count("${KIPLO_ALL_LIBRARIES}"))
            continue;
        for (const auto& to : targets)
            if (!deps.count(libraryOf(to)))
                problems.push_back("src/" + from + "/CMakeLists.txt: includes " + to + " but DEPS lacks " + libraryOf(to));
    }
    return problems;
}

// Depth-first search for a cycle among the allowed edges; empty when there is none.
std::string findCycle(const std::map<std::string, Rule>& rules)
{
    std::map<std::string, int> state; // 0 new, 1 on the path, 2 done
    std::vector<std::string> path;
    std::string cycle;
    std::function<bool(const std::string&)> visit = [&](const std::string& f) {
        state[f] = 1;
        path.push_back(f);
        if (const auto it = rules.find(f); it != rules.end())
            for (const auto& to : it->second.allowed) {
                if (state[to] == 1) {
                    const auto start = std::find(path.begin(), path.end(), to);
                    for (auto p = start; p != path.end(); ++p)
                        cycle += *p + " → ";
                    cycle += to;
                    return true;
                }
                if (state[to] == 0 && visit(to))
                    return true;
            }
        path.pop_back();
        state[f] = 2;
        return false;
    };
    for (const auto& [folder, rule] : rules)
        if (state[folder] == 0 && visit(folder))
            break;
    return cycle;
}

// A header only some files of a folder may include: `header` (or any header below it, for a
// folder ending in "/"), included from `folder` (below src/) by no file but the `allowed` ones
// (paths below src/) and those below the `allowedFolders`.
struct Confinement {
    std::string folder;
    std::string header;
    std::set<std::string> allowed;
    std::set<std::string> allowedFolders;
};

// The includes that break a confinement, one line each ("file:line includes …").
std::vector<std::string> checkConfinement(const fs::path& src, const Confinement& c)
{
    std::vector<std::string> problems;
    if (!fs::exists(src / c.folder))
        return problems;
    const auto confined = [&](const std::string& rel) {
        return !c.allowed.count(rel) && std::none_of(c.allowedFolders.begin(), c.allowedFolders.end(),
                                                     [&](const std::string& f) { return rel.rfind(f + "/", 0) == 0; });
    };
    forEachInclude(src, src / c.folder, confined, [&](const std::string& rel, const fs::path&, int number, const std::string& target) {
        const bool hit = c.header.back() == '/' ? target.rfind(c.header, 0) == 0 : target == c.header;
        if (hit)
            problems.push_back("src/" + rel + ":" + std::to_string(number) + " includes \"" + target + "\"");
    });
    return problems;
}

// The camera screen's parts reach one another through their interfaces, not the facade; the
// capture pipeline reaches its screens through the hooks the camera fills.
const Confinement kCameraFacade{"camera", "camera/ViewController.h", {"camera/ViewController.h", "camera/ViewController.cpp",
                                                                     "camera/layout/CameraViewTree.h", "camera/layout/CameraViewTree.cpp"}, {}};
const Confinement kCaptureCore{"capture", "capture/screens/", {}, {"capture/screens"}};

// A file of a small test tree, its folders made.
void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& l : lines)
        s += "  " + l + "\n";
    return s;
}

class IncludeRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        rules = parseTable(readFile(root() / "docs/ARCHITECTURE.md"), &error);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_GE(rules.size(), 8u) << "the dependency table lost its rows";
    }
    std::map<std::string, Rule> rules;
};

TEST_F(IncludeRules, EveryIncludeUnderSrcFollowsTheTable)
{
    const auto problems = check(root() / "src", rules);
    EXPECT_TRUE(problems.empty()) << problems.size() << " include(s) break the dependency table:\n"
                                  << joined(problems);
}

TEST_F(IncludeRules, TheTableIsAcyclicAndNamesOnlyItsOwnFolders)
{
    EXPECT_EQ(findCycle(rules), "");
    for (const auto& [folder, rule] : rules)
        for (const auto& to : rule.allowed)
            EXPECT_TRUE(rules.count(to)) << folder << " may include " << to << ", which is no row of the table";
    for (const auto& entry : fs::directory_iterator(root() / "src")) {
        if (entry.is_directory() && fs::exists(entry.path() / "CMakeLists.txt")) {
            EXPECT_TRUE(rules.count(entry.path().filename().string()))
                << "src/" << entry.path().filename().string() << " has no row in the dependency table";
        }
    }
}

TEST(CameraHouse, OnlyTheFacadeAndTheViewTreeIncludeTheFacadeAndCapturesCoreIncludesNoScreen)
{
    const fs::path src = root() / "src";
    for (const Confinement& c : {kCameraFacade, kCaptureCore}) {
        const auto problems = checkConfinement(src, c);
        EXPECT_TRUE(problems.empty()) << problems.size() << " include(s) of " << c.header << " from src/" << c.folder
                                      << " break its confinement:\n"
                                      << joined(problems);
    }
}

// The confinement check on a small tree: a camera part including the facade and capture's core
// including a screen are caught; the facade, the view tree and the screens themselves are not.
TEST(CameraHouseChecker, FindsAPartIncludingTheFacadeAndTheCoreIncludingAScreen)
{
    const fs::path src = fs::path(kiplo::testing::homeDir().toStdString()) / "confined" / "src";
    const auto write = [&](const std::string& rel, const std::string& text) { writeFile(src / rel, text); };
    write("camera/ViewController.cpp", "#include \"camera/ViewController.h\"\n");
    write("camera/layout/CameraViewTree.cpp", "#include \"camera/ViewController.h\"\n");
    write("camera/shutter/Shutter.cpp", "#include \"camera/shutter/Shutter.h\"\n\n#include \"camera/ViewController.h\"\n");
    write("capture/StillCaptureController.cpp", "#include \"capture/screens/SavePreview.h\"\n");
    write("capture/screens/SavePreview.cpp", "#include \"capture/screens/SavePreview.h\"\n");
    write("capture/screens/SavePreview.h", "#pragma once\n");
    EXPECT_EQ(checkConfinement(src, kCameraFacade),
              std::vector<std::string>{"src/camera/shutter/Shutter.cpp:3 includes \"camera/ViewController.h\""});
    EXPECT_EQ(checkConfinement(src, kCaptureCore),
              std::vector<std::string>{"src/capture/StillCaptureController.cpp:1 includes \"capture/screens/SavePreview.h\""});
}

// The checker itself, on a small tree: an upward include, an undeclared dependency, a stray
// relative include and a cycle in a table are each caught.
TEST(IncludeRulesChecker, FindsUpwardIncludesMissingDepsAndCycles)
{
    const fs::path src = fs::path(kiplo::testing::homeDir().toStdString()) / "src";
    const auto write = [&](const std::string& rel, const std::string& text) { writeFile(src / rel, text); };
    write("low/CMakeLists.txt", "kiplo_library(kiplo_low DEPS kiplo_platform)\n");
    write("low/Low.h", "#pragma once\n#include \"high/High.h\"\n#include \"Missing.h\"\n");
    write("high/CMakeLists.txt", "kiplo_library(kiplo_high DEPS kiplo_platform)\n");
    write("high/High.cpp", "#include \"high/High.h\"\n#include \"low/Low.h\"\n#include <vector>\n");
    write("high/High.h", "#pragma once\n");
    std::string error;
    const auto rules = parseTable("<!-- dependency-table -->\n| library | folder | may include |\n|---|---|---|\n"
                                  "| src/low | kiplo_low | — |\n| src/high | kiplo_high | low |\n"
                                  "<!-- /dependency-table -->\n",
                                  &error);
    ASSERT_TRUE(error.empty());
    const auto problems = check(src, rules);
    const std::string all = joined(problems);
    EXPECT_NE(all.find("src/low/Low.h:2 includes \"high/High.h\": low may not include high"), std::string::npos) << all;
    EXPECT_NE(all.find("src/low/Low.h:3 includes \"Missing.h\", which is not beside it"), std::string::npos) << all;
    EXPECT_NE(all.find("src/high/CMakeLists.txt: includes low but DEPS lacks kiplo_low"), std::string::npos) << all;
    EXPECT_EQ(problems.size(), 4u) << all; // the upward include also lacks its DEPS entry

    auto cyclic = rules;
    cyclic["low"].allowed.insert("high");
    EXPECT_EQ(findCycle(cyclic), "high → low → high");
}

} // namespace
