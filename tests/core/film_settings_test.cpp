// The camera's film settings and the editors' film choices that renderers read.
#include "core/film/EditorFilmChoices.h"
#include "core/film/FilterSettings.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "TestSupport.h"

using namespace kiplo;

// Checks the film, index and opacity the camera reads from the shared store, and the separate
// choices the editors keep for their renderers. FilterSettings looks its values up in UserDefaults
// at every read, so a value stored or removed elsewhere shows at once, and unusable values give
// the defaults. Its setters write silently; whoever changes a setting fires objectWillChange
// afterwards. One test reads on one thread while another writes, as a frame thread would.
TEST(FilterSettingsTest, EmptyStoreReadsTheDefaults)
{
    auto& settings = FilterSettings::shared();
    EXPECT_EQ(settings.filterName(), "Nature.png");
    EXPECT_EQ(settings.filterIndex(), 0);
    EXPECT_DOUBLE_EQ(settings.filterOpacity(), 0.7);
}

TEST(FilterSettingsTest, ValuesOfAnotherKindReadTheDefault)
{
    struct Case {
        const char* key;
        Value stored;
    };
    // A number or Boolean is no film name, 2.5 is no index, and NaN is no opacity even though it
    // is a double.
    const Case cases[] = {
        {"key_filterFileName", Value(12)},
        {"key_filterFileName", Value(true)},
        {"key_filterIndex", Value("3")},
        {"key_filterIndex", Value(2.5)},
        {"key_filterOpacity", Value("0.3")},
        {"key_filterOpacity", Value(Array{})},
        {"key_filterOpacity", Value(std::nan(""))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        UserDefaults::standard().set(c.key, c.stored);
        auto& settings = FilterSettings::shared();
        // All three settings are checked on each round, so a bad value under one key must not
        // disturb the other two.
        EXPECT_EQ(settings.filterName(), "Nature.png");
        EXPECT_EQ(settings.filterIndex(), 0);
        EXPECT_DOUBLE_EQ(settings.filterOpacity(), 0.7);
        // Leaves the store empty for the next row, whose checks expect defaults for the other
        // keys.
        UserDefaults::standard().removeObject(c.key);
    }
    UserDefaults::standard().set("key_filterIndex", Value(4.0));
    EXPECT_EQ(FilterSettings::shared().filterIndex(), 4) << "a whole number stored as a double is an index";
}

TEST(FilterSettingsTest, ReadsWhatWasStoredWithoutTheObject)
{
    auto& settings = FilterSettings::shared();
    // Written past the settings object, so the reads below fail if it keeps a copy of its own.
    UserDefaults::standard().set("key_filterFileName", Value("KD Gold 200.jpg"));
    UserDefaults::standard().set("key_filterOpacity", Value(0.25));
    EXPECT_EQ(settings.filterName(), "KD Gold 200.jpg");
    EXPECT_DOUBLE_EQ(settings.filterOpacity(), 0.25);

    UserDefaults::standard().removeObject("key_filterFileName");
    EXPECT_EQ(settings.filterName(), "Nature.png");

    settings.setFilterIndex(9);
    EXPECT_EQ(UserDefaults::standard().optionalInteger("key_filterIndex"), 9);
    EXPECT_EQ(settings.filterIndex(), 9);
}

TEST(FilterSettingsTest, SettersDoNotAnnounceWritersDo)
{
    auto& settings = FilterSettings::shared();
    int fired = 0;
    auto sub = settings.objectWillChange.connect([&] { ++fired; });
    settings.setFilterName("Pelro.jpg");
    // The setter alone has to stay silent, so a caller that changes several settings can announce
    // them once.
    EXPECT_EQ(fired, 0);
    settings.objectWillChange.fire();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(settings.filterName(), "Pelro.jpg");
}

TEST(FilterSettingsTest, FrameThreadReadsWhileTheInterfaceWrites)
{
    auto& settings = FilterSettings::shared();
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            settings.setFilterName(i % 2 ? "Ziro.jpg" : "Pelro.jpg");
            settings.setFilterOpacity(i % 2 ? 0.2 : 0.9);
        }
        stop = true;
    });
    int reads = 0;
    // Goes on until the writer is done and at least 100 reads were made, so a writer that finishes
    // early does not leave the check empty.
    while (!stop || reads < 100) {
        const std::string name = settings.filterName();
        const double opacity = settings.filterOpacity();
        // The default is allowed because a read may come before the first write. Name and opacity
        // are checked apart, since they are two separate writes and a reader may see the new name
        // with the old opacity.
        ASSERT_TRUE(name == "Ziro.jpg" || name == "Pelro.jpg" || name == "Nature.png") << name;
        ASSERT_TRUE(opacity == 0.2 || opacity == 0.9 || opacity == 0.7) << opacity;
        ++reads;
    }
    writer.join();
}

TEST(EditorFilmChoicesTest, StartValuesAndRegistration)
{
    // The editors start at full opacity, while the camera's default above is 0.7.
    EXPECT_EQ(FilterViewControllerPortrait::filterName(), "Nature.png");
    EXPECT_FLOAT_EQ(FilterViewControllerPortrait::filterOpacity(), 1.0f);
    EXPECT_FLOAT_EQ(filmBurnOpacity(), 0.7f);
    EXPECT_EQ(FilterViewControllerPortrait::instance(), nullptr);

    struct Panel : FilterViewControllerPortrait::Panel {
        void reloadFilmGrid() override {}
    } first, second;
    // The second panel registers before the first one is cleared, the order that arises when a new
    // panel opens while the old one is still closing. Clearing takes effect only for the panel
    // that is registered.
    FilterViewControllerPortrait::setInstance(&first);
    FilterViewControllerPortrait::setInstance(&second);
    FilterViewControllerPortrait::clearInstance(&first);
    EXPECT_EQ(FilterViewControllerPortrait::instance(), &second) << "an older panel going leaves the newer one";
    FilterViewControllerPortrait::clearInstance(&second);
    EXPECT_EQ(FilterViewControllerPortrait::instance(), nullptr);

    FilterViewControllerPortrait::setFilterName("WD Mono.jpg");
    FilterViewControllerPortrait::setFilterOpacity(0.4f);
    setFilmBurnOpacity(0.2f);
    EXPECT_EQ(FilterViewControllerPortrait::filterName(), "WD Mono.jpg");
    EXPECT_FLOAT_EQ(FilterViewControllerPortrait::filterOpacity(), 0.4f);
    EXPECT_FLOAT_EQ(filmBurnOpacity(), 0.2f);
}
