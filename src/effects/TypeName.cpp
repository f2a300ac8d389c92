/*
 * Demangles a type's runtime name and keeps what follows the last "::", or works on the raw name
 * when demangling fails.
 */
#include "effects/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace kiplo {

std::string typeNameOf(const std::type_info& type)
{
    const char* mangled = type.name();
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    if (const auto colons = name.rfind("::"); colons != std::string::npos)
        name = name.substr(colons + 2);
    return name;
}

} // namespace kiplo
