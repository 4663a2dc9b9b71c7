#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/core/SmartPtr.h"

namespace KX2 {

class AbstractProperty;
class Font;
class GameNode;
class Image;
class LuaVar;
class Mask;
class SceneManager;
class Sound;

// What sprites and widgets look up in the running application; each gives
// its neutral value when the application or the manager is missing.

// The string constant of a text id ("textid", "tooltip").
std::string LookUpString(const std::string& id);
// The font of a resource; empty when it is missing or no font. Without a
// section every section is searched.
boost::shared_ptr<Font> LookUpFont(const std::string& name);
boost::shared_ptr<Font> LookUpFont(const std::string& name, const std::string& section);
// The picture of an image resource by its whole id (as the resource
// manager reads it) or by name and section; the manager's stand-in
// pictures for a missing or broken one.
boost::shared_ptr<Image> LookUpImage(const std::string& id);
boost::shared_ptr<Image> LookUpImage(const std::string& name, const std::string& section);
// The application's scene manager, which owns the dialogs made for it.
boost::shared_ptr<SceneManager> LookUpSceneManager();
// Mask and sound resources; empty when missing or of another kind.
boost::shared_ptr<Mask> LookUpMask(const std::string& name, const std::string& section);
boost::shared_ptr<Sound> LookUpSound(const std::string& name, const std::string& section);
// The same for a sound that may well be missing: then empty, unreported.
boost::shared_ptr<Sound> FindSound(const std::string& name, const std::string& section);
// A node made by the object factory from a description; null without one.
SmartPtr<GameNode> CreateNode(AbstractProperty* description);
SmartPtr<GameNode> CreateNode(const LuaVar& description);

}  // namespace KX2
