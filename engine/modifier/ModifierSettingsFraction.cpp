/*
 * Links the settings a fraction timer changes with its client node, in either direction, and
 * clears both together.
 */
#include "engine/modifier/ModifierSettingsFraction.h"

namespace KX2 {

void ModifierSettingsFraction::SetClient(const SmartPtr<GameNode>& client) {
    // A client that is not graphics settings gives a null target, but the client is still kept as
    // given.
    m_Target.Set(safe_dynamic_cast<GraphicsSettings*>(client.get()));
    m_Client = client;
}

void ModifierSettingsFraction::ClearClient() {
    Modifier::ClearClient();
    m_Target.Clear();
}

void ModifierSettingsFraction::SetSettings(GraphicsSettings* settings) {
    m_Target.Set(settings);
    // The client follows from the settings: settings of no node leave a null client.
    m_Client = m_Target.GetNode();
}

}  // namespace KX2
