/*
 * Holds the profile presets as constant tables and turns them into the rows the selection step
 * shows. Captions are shared by both genders, while prompts and thumbnails come in one set per
 * gender; table() joins the three by position, so the order of the entries is what ties a title to
 * its prompt and picture. profilePrompts() picks the gender's list, which is built on first use
 * and then kept. The remaining functions convert genders and steps to and from their text names.
 */
#include "ai/screens/profile/ProfilePresets.h"

#include "resources/AiScreenImageNames.h"

#include <array>

namespace kiplo {

namespace {

struct Caption {
    const char* title;
    const char* description;
};
// Entry i here describes entry i of both prompt tables and of both thumbnail lists. Moving or
// inserting a caption means doing the same in all of them, as nothing checks that they still
// match.
constexpr std::array<Caption, 8> kCaptions = {{
    {"ID Photo", "Passport / ID card photo"},
    {"Classic Business", "Traditional corporate portrait"},
    {"Smart Casual", "Business casual portrait"},
    {"Natural Light", "Window light portrait"},
    {"Outdoor Portrait", "Natural outdoor setting"},
    {"Professional Studio", "Luxury studio portrait"},
    {"Black & White", "Premium monochrome portrait"},
    {"Warm Tones", "Cozy warm portrait"},
}};

// Neighbouring string pieces are joined by the compiler and a comma ends a prompt, so the pieces
// carry their own trailing spaces. A comma left out would merge two prompts, shift the later ones
// up by one and leave the last entry null, which cannot be turned into a string.
constexpr std::array<const char*, 8> kMalePrompts = {
    "Official ID photo of a man, white dress shirt, plain white background, neutral expression, facing directly "
    "forward, even lighting, passport photo style, shoulders visible, centered composition",
    "Classic business portrait of a man, navy suit with white shirt, neutral gray background, confident professional "
    "smile, studio lighting, shoulders and head visible, LinkedIn ready, professional headshot",
    "Smart casual portrait of a man, tailored navy blazer over crisp white henley, soft office background, friendly "
    "approachable expression, natural indoor lighting, relaxed professional style",
    "Natural light portrait of a man, light blue oxford shirt, soft window lighting, genuine warm smile, simple indoor "
    "background, authentic and approachable",
    "Outdoor portrait of a man, casual denim jacket over t-shirt, park or garden background with natural bokeh, relaxed "
    "genuine smile, golden hour sunlight, lifestyle photography style",
    "Luxury studio portrait of a man, sophisticated black suit with white dress shirt, dark charcoal background, relaxed "
    "natural pose with slight head tilt, subtle confident smile, low-key dramatic lighting with single key light "
    "creating soft shadows, moody atmospheric feel, premium fashion magazine style, elegant and refined",
    "Premium black and white portrait of a man, tailored charcoal blazer over black turtleneck, gradient background, "
    "sophisticated contemplative expression, dramatic Rembrandt lighting with deep shadows, fine art photography, high "
    "contrast monochrome, gallery quality portrait",
    "Warm tone portrait of a man, brown sweater, warm beige background, friendly inviting smile, soft warm lighting, "
    "autumn color palette, comfortable mood",
};

// Same order as the male table: index 5, for example, is the studio portrait here, there and in
// the captions.
constexpr std::array<const char*, 8> kFemalePrompts = {
    "Official ID photo of a woman, white blouse, plain white background, neutral expression, facing directly forward, "
    "even lighting, passport photo style, shoulders visible, centered composition",
    "Classic business portrait of a woman, navy blazer over white blouse, neutral gray background, confident "
    "professional smile, studio lighting, shoulders and head visible, LinkedIn ready, professional headshot",
    "Smart casual portrait of a woman, tailored camel blazer over white dress shirt, soft office background, friendly "
    "approachable expression, natural indoor lighting, relaxed professional style",
    "Natural light portrait of a woman, soft pink blouse, soft window lighting, genuine warm smile, simple indoor "
    "background, authentic and approachable",
    "Outdoor portrait of a woman, casual denim jacket over white top, park or garden background with natural bokeh, "
    "relaxed genuine smile, golden hour sunlight, lifestyle photography style",
    "Luxury studio portrait of a woman, sophisticated black blazer with silk white blouse, dark charcoal background, "
    "relaxed natural pose with gentle shoulder angle, subtle elegant smile, low-key dramatic lighting with single key "
    "light creating soft shadows, moody atmospheric feel, premium fashion magazine style, elegant and refined",
    "Premium black and white portrait of a woman, tailored black blazer over black silk camisole, gradient background, "
    "sophisticated elegant expression, dramatic Rembrandt lighting with deep shadows, fine art photography, high "
    "contrast monochrome, gallery quality portrait",
    "Warm tone portrait of a woman, cream knit sweater, warm beige background, friendly inviting smile, soft warm "
    "lighting, autumn color palette, comfortable mood",
};

// The fixed array sizes make a list longer than eight a compile error and keep every index of the
// loop inside all three tables.
std::vector<SimpleProfilePrompt> table(const std::array<const char*, 8>& prompts,
                                       const std::array<std::string_view, 8>& thumbnails)
{
    std::vector<SimpleProfilePrompt> rows;
    // The texts are copied into strings owned by the row, so a row stays valid when copied away
    // from these tables.
    for (std::size_t i = 0; i < prompts.size(); ++i)
        rows.push_back({kCaptions[i].title, kCaptions[i].description, prompts[i], std::string(thumbnails[i])});
    return rows;
}

} // namespace

std::string_view rawValue(SimpleGender gender) { return gender == SimpleGender::male ? "male" : "female"; }

// The inverse of rawValue(). The match is exact, capitals included, so "Male" or an empty text
// gives no gender and the caller has to choose what to do then.
std::optional<SimpleGender> simpleGenderFromRaw(std::string_view raw)
{
    if (raw == "male")
        return SimpleGender::male;
    if (raw == "female")
        return SimpleGender::female;
    return std::nullopt;
}

const std::vector<SimpleGender>& allSimpleGenders()
{
    // Made on the first call and kept until the program ends, so the returned reference may be
    // held. The order is male, then female.
    static const std::vector<SimpleGender> all = {SimpleGender::male, SimpleGender::female};
    return all;
}

std::string_view stepName(ProfileStep step)
{
    // There is no default branch, so that a compiler with switch warnings on can point out a step
    // added to the enumeration but not named here.
    switch (step) {
    case ProfileStep::selectImageAndStyle: return "selectImageAndStyle";
    case ProfileStep::result: return "result";
    case ProfileStep::selectImageAndGender: return "selectImageAndGender";
    case ProfileStep::selectStyle: return "selectStyle";
    }
    // Reached just by a value outside the four steps, such as one cast from a number; the name is
    // then empty.
    return {};
}

const std::vector<SimpleProfilePrompt>& maleProfilePrompts()
{
    // Built once, on the first call; the language makes that first call safe to race from several
    // threads. Callers share this one list by reference.
    static const std::vector<SimpleProfilePrompt> rows = table(kMalePrompts, resources::kMaleProfileThumbnails);
    return rows;
}

const std::vector<SimpleProfilePrompt>& femaleProfilePrompts()
{
    static const std::vector<SimpleProfilePrompt> rows = table(kFemalePrompts, resources::kFemaleProfileThumbnails);
    return rows;
}

const std::vector<SimpleProfilePrompt>& profilePrompts(SimpleGender gender)
{
    // Returns one of the two kept lists without copying, so the reference stays valid after the
    // gender changes, though it still refers to the earlier gender's rows.
    return gender == SimpleGender::male ? maleProfilePrompts() : femaleProfilePrompts();
}

} // namespace kiplo
