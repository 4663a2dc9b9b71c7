/*
 * Demangles a type name through the Itanium C++ ABI and strips one leading "KX2::".
 */
#include "engine/core/BaseObject.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace KX2 {

BaseObject::~BaseObject() = default;

std::string ClassNameOf(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle mallocs its buffer, hence std::free; when demangling fails the mangled name
    // is kept.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    std::string name = (status == 0 && demangled) ? demangled.get() : type.name();
    static const std::string kNamespace = "KX2::";
    if (name.compare(0, kNamespace.size(), kNamespace) == 0) name.erase(0, kNamespace.size());
    return name;
}

}  // namespace KX2
