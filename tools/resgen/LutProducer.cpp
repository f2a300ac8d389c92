/*
 * Turns the recipe table into one job per lookup table the application knows. Names are checked in
 * both directions, so a recipe without a table and a table without a recipe both stop the run.
 * Every recipe is parsed before the list is returned, so a bad one fails before any job exists,
 * while the cube itself is built only when a job runs.
 */
#include "ImageWriters.h"
#include "LutRecipe.h"
#include "Producers.h"
#include "resources/FilmNames.h"

#include <QImage>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace kiplo::resgen {

namespace {

// Part of every table's fingerprint: raise it when LutRecipe or the writers change the output.
constexpr const char* kLutCodeVersion = "lut-1";

class LutProducer : public Producer {
public:
    std::string_view name() const override { return "luts"; }

    std::vector<Job> jobs(const GenContext& ctx) const override
    {
        const auto path = lutRecipesPath(ctx.assets);
        const nlohmann::json tables = readLutRecipes(ctx.assets);

        for (const auto& [key, value] : tables.items()) {
            const auto& names = resources::kAllLookupTableNames;
            if (std::find(names.begin(), names.end(), key) == names.end())
                throw std::runtime_error(path.string() + ": \"" + key + "\" is not a table the application uses");
        }
        std::vector<Job> list;
        for (auto name : resources::kAllLookupTableNames) {
            const std::string file(name);
            // This check must precede `tables[file]`: on a const json object, operator[] requires
            // the key to exist.
            if (!tables.contains(file))
                throw std::runtime_error(path.string() + ": no recipe for \"" + file + "\"");
            LutRecipe recipe;
            try {
                recipe = LutRecipe::fromJson(tables[file]);
            } catch (const std::exception& e) {
                throw std::runtime_error(path.string() + ": \"" + file + "\": " + e.what());
            }
            // The lambda copies `recipe` and `file` because both are locals that the job outlives.
            // The fingerprint uses the parsed JSON, so whitespace edits leave it unchanged.
            list.push_back({file,
                            [recipe, file](const std::filesystem::path& dest) {
                                const QImage image = LutCube::build(recipe).toImage();
                                // Full chroma resolution matters because neighbouring pixels are
                                // separate table entries, and subsampling would mix their colours,
                                // even across tile borders.
                                if (file.ends_with(".png"))
                                    writePng(image, dest);
                                else
                                    writeJpeg(image, dest, 100, ChromaSampling::s444);
                            },
                            std::string(kLutCodeVersion) + " " + tables[file].dump()});
        }
        return list;
    }
};

} // namespace

std::unique_ptr<Producer> makeLutProducer() { return std::make_unique<LutProducer>(); }

} // namespace kiplo::resgen
