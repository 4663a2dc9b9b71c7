#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/core/Factory.h"
#include "engine/core/SharedFactory.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/WeakPtr.h"
#include "engine/framework/GameNode.h"
#include "engine/io/PropertyNode.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

// The factory family behind every class's nested _Factory. A product is
// made with its default arguments (or the engine object the factory refers
// to weakly, empty when that is gone), owned, then configured from the
// description; whatever the configuration made of it, it is returned.

template <class T>
SmartPtr<GameNode> ConfiguredNode(T* made, AbstractProperty* desc) {
    SmartPtr<T> object(made);
    object->SetProperties(dynamic_cast<PropertyNode*>(desc));
    return SmartPtr<GameNode>(object);
}

template <class T>
SmartPtr<GameNode> ConfiguredNode(T* made, const LuaVar& desc) {
    SmartPtr<T> object(made);
    object->Setup(desc);
    return SmartPtr<GameNode>(object);
}

template <class T>
boost::shared_ptr<BaseObject> ConfiguredShared(T* made, AbstractProperty* desc) {
    boost::shared_ptr<T> object(made);
    object->SetProperties(dynamic_cast<PropertyNode*>(desc));
    return object;
}

template <class T>
boost::shared_ptr<BaseObject> ConfiguredShared(T* made, const LuaVar& desc) {
    boost::shared_ptr<T> object(made);
    object->Setup(desc);
    return object;
}

// Plain: game nodes, held by SmartPtr.
template <class T>
class NodeFactory : public Factory {
public:
    SmartPtr<GameNode> CreateObject(const LuaVar& desc) override { return ConfiguredNode(new T, desc); }
    SmartPtr<GameNode> CreateObject(AbstractProperty* desc) override {
        return ConfiguredNode(new T, desc);
    }
};

// Plain, with an engine object handed to each product's constructor.
template <class T, class Engine>
class NodeFactoryWith : public Factory {
public:
    explicit NodeFactoryWith(const boost::shared_ptr<Engine>& engine) : m_Engine(engine) {}
    SmartPtr<GameNode> CreateObject(const LuaVar& desc) override {
        return ConfiguredNode(new T(m_Engine.lock()), desc);
    }
    SmartPtr<GameNode> CreateObject(AbstractProperty* desc) override {
        return ConfiguredNode(new T(m_Engine.lock()), desc);
    }

private:
    boost::weak_ptr<Engine> m_Engine;
};

// Shared: held by boost::shared_ptr, which also sets the self-reference.
template <class T>
class SharedObjectFactory : public SharedFactory {
public:
    boost::shared_ptr<BaseObject> CreateObject(const LuaVar& desc) override {
        return ConfiguredShared(new T, desc);
    }
    boost::shared_ptr<BaseObject> CreateObject(AbstractProperty* desc) override {
        return ConfiguredShared(new T, desc);
    }
};

template <class T, class Engine>
class SharedObjectFactoryWith : public SharedFactory {
public:
    explicit SharedObjectFactoryWith(const boost::shared_ptr<Engine>& engine) : m_Engine(engine) {}
    boost::shared_ptr<BaseObject> CreateObject(const LuaVar& desc) override {
        return ConfiguredShared(new T(m_Engine.lock()), desc);
    }
    boost::shared_ptr<BaseObject> CreateObject(AbstractProperty* desc) override {
        return ConfiguredShared(new T(m_Engine.lock()), desc);
    }

private:
    boost::weak_ptr<Engine> m_Engine;
};

// Shared, referring weakly to a node (the game tree).
template <class T, class Node>
class SharedObjectFactoryWithNode : public SharedFactory {
public:
    explicit SharedObjectFactoryWithNode(const SmartPtr<Node>& node) : m_Node(node) {}
    boost::shared_ptr<BaseObject> CreateObject(const LuaVar& desc) override {
        return ConfiguredShared(new T(m_Node.Lock()), desc);
    }
    boost::shared_ptr<BaseObject> CreateObject(AbstractProperty* desc) override {
        return ConfiguredShared(new T(m_Node.Lock()), desc);
    }

private:
    WeakPtr<Node> m_Node;
};

class GameNode::_Factory : public NodeFactory<GameNode> {
public:
    static boost::shared_ptr<Factory> Create() { return boost::shared_ptr<Factory>(new _Factory); }
};

}  // namespace KX2
