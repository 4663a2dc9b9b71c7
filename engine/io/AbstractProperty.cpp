/*
 * Reads a property's text as typed values and keeps the per-thread bookkeeping of a Setup walk.
 * Numbers are parsed in the "C" locale. A SetupWalk either creates the thread's visited set or
 * joins the one an outer walk created, and only the outermost walk frees it.
 */
#include "engine/io/AbstractProperty.h"

#include <locale.h>
#include <stdlib.h>

#include <unordered_set>

#include "engine/core/StringHelpers.h"
#include "engine/io/PropertyValue.h"

namespace KX2 {
namespace {

// Numbers in data files are always read in the "C" locale, whatever the
// process locale says.
locale_t CLocale()
{
    // Created once, on first use; static local initialisation runs once even with several threads.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// One set per thread, present only while an outermost SetupWalk is alive.
thread_local std::unordered_set<const AbstractProperty*>* t_SetupVisited = nullptr;

const std::string& TextOf(const AbstractProperty& property)
{
    static const std::string empty;
    // Only a PropertyValue carries text; every other kind reads as the empty string.
    const PropertyValue* value = dynamic_cast<const PropertyValue*>(&property);
    return value != nullptr ? value->GetText() : empty;
}

}  // namespace

AbstractProperty::AbstractProperty(int32_t propertyType, const std::string& typeName,
                                   const std::string& id)
    : m_PropertyType(propertyType), m_TypeName(typeName), m_Id(id)
{
}

AbstractProperty::~AbstractProperty() = default;

void AbstractProperty::CopyFrom(const AbstractPropertyPtr& other)
{
    // A null source leaves this property unchanged; only kind, type name and id are copied.
    if (!other) {
        return;
    }
    m_PropertyType = other->m_PropertyType;
    m_TypeName = other->m_TypeName;
    m_Id = other->m_Id;
}

// The first walk on a thread finds no set and owns it; nested walks share the owner's set.
AbstractProperty::SetupWalk::SetupWalk() : m_Owner(t_SetupVisited == nullptr)
{
    if (m_Owner) {
        t_SetupVisited = new std::unordered_set<const AbstractProperty*>();
    }
}

AbstractProperty::SetupWalk::~SetupWalk()
{
    if (m_Owner) {
        delete t_SetupVisited;
        t_SetupVisited = nullptr;
    }
}

bool AbstractProperty::SetupWalk::FirstVisit(const AbstractProperty* property)
{
    // True only the first time the property is inserted during the current outermost walk; a
    // SetupWalk must be alive.
    return t_SetupVisited->insert(property).second;
}

int32_t AbstractProperty::AsInt() const { return StringToInt(TextOf(*this)); }

float AbstractProperty::AsFloat() const
{
    const std::string& text = TextOf(*this);
    // Empty text gives 0 without parsing; "1.5" reads 1.5 even where the process locale writes
    // decimals with a comma.
    return text.empty() ? 0.0f : strtof_l(text.c_str(), nullptr, CLocale());
}

double AbstractProperty::AsDouble() const
{
    const std::string& text = TextOf(*this);
    return text.empty() ? 0.0 : strtod_l(text.c_str(), nullptr, CLocale());
}

bool AbstractProperty::AsBool() const
{
    const std::string& text = TextOf(*this);
    // Any text other than empty or exactly "false" reads true, so "0" and "no" are true.
    return !text.empty() && text != "false";
}

std::string AbstractProperty::AsString() const { return TextOf(*this); }

}  // namespace KX2
