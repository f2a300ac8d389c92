// The cinema and filter steps.

#include "engine_test_support.h"

#include "effectview/presets/Kiplo_PhotoCinemaPreset.h"
#include "engine/VRXLookProcessors.h"
#include "effects/FilmProcessing.h"
#include "gpu/Filters.h"

using namespace kiplo;
using namespace kiplo::testing;

// Checks that the cinema and filter steps pick a look by its stored name and apply it at the
// chosen intensity, by comparing them with the same look applied directly. A new cinema preset
// takes effect on the next apply, while a new filter preset loads its table on the main queue, so
// the filter test runs the queue before it applies. Saving, logging and telling the delegate wait
// for that queue too.
TEST(VRXCinemaProcessor, DefaultsAndPresetByName)
{
    useManualScheduler();
    VRXCinemaProcessor cinema("vrx_cinema");
    EXPECT_EQ(cinema.currentPreset.value(), "Original");
    EXPECT_EQ(cinema.currentIntensity.value(), 1.0);
    EXPECT_FALSE(cinema.hasEffect());
    const gpu::Image picture = colourfulImage(24, 16);
    EXPECT_EQ(applied(cinema, picture).identity(), picture.identity()) << "\"Original\" applies and changes nothing";

    // A preset at an intensity: the catalogue's apply.
    cinema.currentPreset = "LALA";
    cinema.currentIntensity = 0.6;
    EXPECT_TRUE(cinema.hasEffect());
    Kiplo_photoCinemaPreset_Manager reference;
    EXPECT_LT(difference(applied(cinema, picture), reference.applyPreset(picture, *reference.preset("LALA"), 0.6f)), 1e-6f);

    // Intensity 0: the input itself, the catalogue not asked (LALA would overlay even at 0).
    cinema.currentIntensity = 0;
    EXPECT_FALSE(cinema.hasEffect());
    EXPECT_EQ(applied(cinema, picture).identity(), picture.identity());

    // An unknown name: the input.
    cinema.currentIntensity = 1;
    cinema.currentPreset = "Gone";
    EXPECT_EQ(applied(cinema, picture).identity(), picture.identity());

    // The capture can start this late because the messages of the assignments above are still
    // waiting on the main queue.
    LogCapture log;
    runMainQueue();
    EXPECT_TRUE(log.contains("Cinema Preset changed to: Gone"));
    EXPECT_TRUE(log.contains("currentPreset = Gone"));
    EXPECT_TRUE(log.contains("Cinema Intensity changed to: 0.60"));
    EXPECT_EQ(UserDefaults::standard().string("com.kiplo.effect.vrx_cinema.preset"), "Gone");
    EXPECT_EQ(stored("com.kiplo.effect.vrx_cinema.intensity")->toDouble(), 1.0);
    // Stored values come back.
    VRXCinemaProcessor again("vrx_cinema");
    EXPECT_EQ(again.currentPreset.value(), "Gone");
}

TEST(VRXFilterProcessor, TableByNameAtTheIntensity)
{
    useManualScheduler();
    VRXFilterProcessor filter("vrx_filter");
    const gpu::Image picture = colourfulImage(24, 16);
    EXPECT_EQ(filter.currentPreset.value(), "");
    EXPECT_EQ(filter.currentIntensity.value(), 1.0);
    EXPECT_FALSE(filter.hasEffect());
    EXPECT_FALSE(filter.lookupImage());
    EXPECT_EQ(applied(filter, picture).identity(), picture.identity());

    // The table is loaded before the change is saved and told.
    auto delegate = std::make_shared<RecordingDelegate>();
    filter.delegate = delegate;
    bool tableInPlace = false;
    // The check runs inside the notice itself. Looking after the queue has run could not show that
    // the table came before the notice.
    delegate->onCall = [&](VRXEffectorBase&) { tableInPlace = filter.lookupImage().has_value(); };
    filter.currentPreset = "KD Ektar 100.jpg";
    filter.currentIntensity = 0.8;
    EXPECT_FALSE(filter.lookupImage()) << "loaded on the main queue";
    runMainQueue();
    EXPECT_TRUE(tableInPlace);
    EXPECT_EQ(delegate->calls.size(), 2u);
    EXPECT_TRUE(filter.hasEffect());
    const auto table = FilmProcessing::loadBundleTable("KD Ektar 100.jpg");
    ASSERT_TRUE(table);
    EXPECT_LT(difference(applied(filter, picture),
                         gpu::colorLookup(picture, gpu::ColorLookupTable::fromImage(*table), 0.8f)),
              1e-6f);

    // "Nature.png": no effect at any intensity.
    filter.currentPreset = "Nature.png";
    runMainQueue();
    EXPECT_FALSE(filter.hasEffect());
    EXPECT_EQ(applied(filter, picture).identity(), picture.identity());

    // A missing name keeps the previous table (and says which name); so does a path.
    const auto before = filter.lookupImage()->identity();
    // A table is still held after "Nature.png", although the step then has no effect. That table
    // is the one that must survive both names.
    for (const char* name : {"No Such Film.jpg", "../UserDefaults.json"}) {
        LogCapture log;
        filter.currentPreset = name;
        runMainQueue();
        EXPECT_TRUE(log.contains(name)) << name;
        EXPECT_EQ(filter.lookupImage()->identity(), before);
        // The name is saved even when its table could not be loaded, so the stored preset and the
        // table in use can differ.
        EXPECT_EQ(UserDefaults::standard().string("com.kiplo.effect.vrx_filter.preset"), name);
    }
}

TEST(VRXFilterProcessor, ARunningApplyKeepsItsTable)
{
    useManualScheduler();
    // Stored before the processor is built: the constructor reads the name and loads the table at
    // once, without a run of the main queue.
    UserDefaults::standard().set("com.kiplo.effect.vrx_filter.preset", "KD Ektar 100.jpg");
    VRXFilterProcessor filter("vrx_filter");
    ASSERT_TRUE(filter.lookupImage());
    const gpu::Image picture = colourfulImage(24, 16);
    const gpu::Image withEktar = applied(filter, picture);
    // Switching the table afterwards does not reach an image already built.
    const Pixels before = render(withEktar);
    // A direct call swaps the table immediately. The built image must go on rendering with the
    // table it was made with, while the next apply uses the new one.
    filter.loadLookupImage("KD Gold 200.jpg");
    EXPECT_EQ(render(withEktar).maxDifference(before), 0.0f);
    EXPECT_GT(difference(applied(filter, picture), withEktar), 1e-3f);
}
