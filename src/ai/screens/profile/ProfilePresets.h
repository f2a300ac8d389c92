#pragma once
// The profile portrait's choices: the gender, the screen's steps, and the eight presets of each
// gender (title, description, the prompt sent as it is, the thumbnail's bundle name).

#include "ai/clients/GenerativeClients.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiplo {

enum class SimpleGender { male, female };

// "male", "female".
std::string_view rawValue(SimpleGender gender);
// Exactly "male" or "female"; none otherwise.
std::optional<SimpleGender> simpleGenderFromRaw(std::string_view raw);
// male, female.
const std::vector<SimpleGender>& allSimpleGenders();

// Ordered by raw value: selectImageAndStyle < selectImageAndGender < selectStyle < result.
enum class ProfileStep : int { selectImageAndStyle = 0, result = 3, selectImageAndGender = 1, selectStyle = 2 };

// "selectImageAndStyle", "result", "selectImageAndGender", "selectStyle".
std::string_view stepName(ProfileStep step);

const std::vector<SimpleProfilePrompt>& maleProfilePrompts();
const std::vector<SimpleProfilePrompt>& femaleProfilePrompts();
const std::vector<SimpleProfilePrompt>& profilePrompts(SimpleGender gender);

} // namespace kiplo
