#pragma once
// The class name of an object as the system prints it: without namespaces.

#include <string>
#include <typeinfo>

namespace kiplo {

// "Kiplo_Effector_VHS" for an object of class kiplo::Kiplo_Effector_VHS.
std::string typeNameOf(const std::type_info& type);

} // namespace kiplo
