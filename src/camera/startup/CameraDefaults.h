#pragma once
// The settings' defaults the camera screen writes at every load of its view, in this order:
//
//     "key_option_outputMode" 1, "key_datePrintKey" 0, "key_autoSave" true,
//     "key_randomEffect" true, "key_hdMode" true, "key_filterFileName" "Nature.png",
//     "key_screenSize" 0, "key_autoFocus" true, "key_gridLayout" false,
//     "key_cameraDevice" the default camera's unique identifier (nothing without a camera),
//     "key_filmgrain" 0.4, "key_bloomEffect" 0.3, "key_glitterEffect" 0.0,
//     "key_selfieBeauty" 0.3, "key_FilmBurn" 0.0
//
// A key is written only where the standard user defaults store nothing for it: a stored value
// of any kind is kept, and a default registered elsewhere does not stand in for a stored value.

#include "platform/Value.h"

#include <string>
#include <utility>
#include <vector>

namespace kiplo {

// The table, with the camera's identifier read now.
std::vector<std::pair<std::string, Value>> cameraScreenDefaults();
// Writes the table's values for the keys that hold nothing.
void registerCameraScreenDefaults();

} // namespace kiplo
