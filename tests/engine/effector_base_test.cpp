// The parameter store every processor shares: keys, checked reads and the save timing.

#include "engine_test_support.h"

#include "engine/VRXEffectProcessor.h"

#include <limits>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// A minimal processor with one stored parameter, used to test the base class on its own. It reads
// its value first and binds it afterwards, and from then on an assignment queues a save that
// writes the value and then tells the delegate. The tests step the main queue by hand to see what
// happens before and after it runs.
class TestProcessor : public VRXEffectorBase {
public:
    explicit TestProcessor(std::string key) : VRXEffectorBase(std::move(key))
    {
        value = readDouble("value").value_or(0.25);
        // The callback gets a null self once the processor is gone, and the check turns the
        // pending save into nothing.
        bind<TestProcessor>(value, [](TestProcessor* self, double v) {
            if (self)
                self->saveParameter(Value(v), "value", false);
        });
    }
    Published<double> value{0};
    void applyEffect(const gpu::Image& image, const Completion& completion) override { completion(image); }
};

} // namespace

TEST(VRXEffectorBase, KeysAndCheckedReads)
{
    TestProcessor frame("video_vrx_frame");
    EXPECT_EQ(frame.storageKey("backgroundColor.blue"), "com.kiplo.effect.video_vrx_frame.backgroundColor.blue");
    EXPECT_EQ(TestProcessor("_").storageKey("grain"), "com.kiplo.effect._.grain");

    auto& defaults = UserDefaults::standard();
    defaults.set("com.kiplo.effect.t.three", 3);
    defaults.set("com.kiplo.effect.t.twoHalf", 2.5);
    defaults.set("com.kiplo.effect.t.twoPoint", 2.0);
    defaults.set("com.kiplo.effect.t.text", "0.5");
    defaults.set("com.kiplo.effect.t.flag", true);
    TestProcessor t("t");
    EXPECT_EQ(t.readDouble("three"), 3.0);
    EXPECT_EQ(t.readCGFloat("three"), 3.0);
    // Integer reads accept a double only when it has no fraction: 2.5 gives nothing while 2.0
    // gives 2.
    EXPECT_EQ(t.readInt("twoHalf"), std::nullopt);
    EXPECT_EQ(t.readInt("twoPoint"), 2);
    EXPECT_EQ(t.readDouble("text"), std::nullopt);
    EXPECT_EQ(t.readString("text"), "0.5");
    // A stored bool does not count as a number, so true is not read as 1.
    EXPECT_EQ(t.readInt("flag"), std::nullopt);
    EXPECT_EQ(t.readDouble("flag"), std::nullopt);
    EXPECT_EQ(t.readInt("missing"), std::nullopt);
    EXPECT_EQ(t.readString("three"), std::nullopt);

    // Saving nothing removes the key.
    t.saveParameter(std::nullopt, "three", true);
    EXPECT_FALSE(stored("com.kiplo.effect.t.three"));
}

TEST(VRXEffectorBase, SavesOnTheMainQueueOncePerAssignment)
{
    useManualScheduler();
    auto delegate = std::make_shared<RecordingDelegate>();
    int writes = 0;
    // The observer lasts as long as this object, which must therefore stay in scope; writes is
    // declared earlier and so outlives it.
    Cancellable counting = UserDefaults::standard().onChange([&](const std::string&) { ++writes; });

    // Loading writes nothing and tells no one.
    UserDefaults::standard().set("com.kiplo.effect.p.value", 0.5);
    // The setup write above was counted too, so the counter starts again before the processor
    // loads.
    writes = 0;
    TestProcessor p("p");
    p.delegate = delegate;
    runMainQueue();
    EXPECT_EQ(p.value.value(), 0.5);
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(delegate->calls.empty());

    // An equal value: nothing until the main queue runs, then one write and one call.
    p.value = 0.5;
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(delegate->calls.empty());
    runMainQueue();
    EXPECT_EQ(writes, 1);
    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(delegate->calls[0], &p);

    // Two assignments: two saves in order, the last value stays.
    std::vector<double> seen;
    // Reading the store inside the call proves that the value is already saved when the delegate
    // hears of it. It also shows that each save carries its own value: 0.1 first, not 0.9 twice.
    delegate->onCall = [&](VRXEffectorBase&) { seen.push_back(stored("com.kiplo.effect.p.value")->toDouble().value()); };
    p.value = 0.1;
    p.value = 0.9;
    runMainQueue();
    EXPECT_EQ(seen, (std::vector<double>{0.1, 0.9}));

    // No delegate: saved only.
    delegate->calls.clear();
    p.delegate.reset();
    p.value = 0.3;
    runMainQueue();
    EXPECT_EQ(stored("com.kiplo.effect.p.value")->toDouble(), 0.3);
    EXPECT_TRUE(delegate->calls.empty());

    // The processor gone before the main queue runs: no save.
    auto gone = std::make_unique<TestProcessor>("gone");
    gone->delegate = delegate;
    gone->value = 0.7;
    // Destroys the processor while its save is still queued; the delegate stays alive, so silence
    // below is due to the missing processor.
    gone.reset();
    runMainQueue();
    EXPECT_FALSE(stored("com.kiplo.effect.gone.value"));
    EXPECT_TRUE(delegate->calls.empty());
}
