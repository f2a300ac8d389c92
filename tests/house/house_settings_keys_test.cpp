// Every "key_…" text in the code under src/ and tools/ names a key of the settings list
// (core/settings/SettingsKeys.h), so that no setting is stored under a key the list does not know
// and a misspelt key does not read as unset.
#include "TestSupport.h"
#include "core/settings/SettingsKeys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Found {
    std::string where; // file:line
    std::string key;
};

// Each quoted text starting "key_" in the .h and .cpp files below `folder`.
std::vector<Found> keyTexts(const fs::path& root, const std::string& folder)
{
    std::vector<Found> found;
    const std::regex text(R"re("(key_[^"\\]*)")re");
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
        const auto ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
            continue;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number)
            for (std::sregex_iterator m(line.begin(), line.end(), text), end; m != end; ++m)
                found.push_back({fs::relative(entry.path(), root).generic_string() + ":" + std::to_string(number), (*m)[1]});
    }
    return found;
}

} // namespace

TEST(SettingsKeyTexts, EveryKeyTextInTheCodeNamesAListedKey)
{
    const fs::path root(kiplo::testing::sourcePath(QString()).toStdString());
    std::vector<Found> found = keyTexts(root, "src");
    const std::vector<Found> lab = keyTexts(root, "tools");
    found.insert(found.end(), lab.begin(), lab.end());
    ASSERT_GT(found.size(), 20u) << "the source tree is read";
    for (const Found& f : found)
        EXPECT_NE(kiplo::settings_keys::find(f.key), nullptr) << f.where << ": \"" << f.key << "\" is not in the settings list";
}

TEST(SettingsKeyTexts, TheScanFindsKeysInCodeAndComments)
{
    const fs::path dir = fs::path(kiplo::testing::homeDir().toStdString()) / "scan" / "src";
    fs::create_directories(dir);
    std::ofstream(dir / "a.cpp") << "set(\"key_autoSave\", \"x\"); // \"key_nothing\"\nlog(\"forKey: key_quiet\");\n";
    std::ofstream(dir / "notes.md") << "\"key_ignored\"\n";
    const auto found = keyTexts(dir.parent_path(), "src");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].key, "key_autoSave");
    EXPECT_EQ(found[0].where, "src/a.cpp:1");
    EXPECT_EQ(found[1].key, "key_nothing");
    EXPECT_EQ(kiplo::settings_keys::find(found[1].key), nullptr);
}
