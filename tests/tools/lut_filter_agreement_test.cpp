// The generated tables read the same way by the GPU layer's colour-lookup filter as by the
// generator: one layout for both.
#include "gpu/Filters.h"
#include "gpu/Image.h"
#include "lut_test_support.h"
#include "resources/FilmNames.h"

#include <gtest/gtest.h>

using namespace kiplo;
using namespace kiplo::testing;

TEST(LookupTableLayout, TheColourLookupFilterReadsEveryTableAsGenerated)
{
    for (auto name : resources::kAllLookupTableNames) {
        SCOPED_TRACE(std::string(name));
        const QImage file(bundleFile(name));
        ASSERT_FALSE(file.isNull());
        const auto cube = resgen::LutCube::fromImage(file);
        ASSERT_TRUE(cube.has_value());
        const auto table = gpu::ColorLookupTable::fromImage(gpu::Image::fromQImage(file, true));
        ASSERT_FALSE(table.isNull());
        for (const auto& c : colourChart()) {
            const auto want = cube->lookup(c);
            const auto got = table.lookup(c[0], c[1], c[2]);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(got[size_t(k)], want[size_t(k)], 0.5 / 255);
        }
    }
}
