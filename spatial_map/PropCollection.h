#pragma once
// The prop kinds of the map authoring tool: template objects with their icons, in palette
// order. The name of a template object is its kind's identity: loading a map clones the first
// template of a saved prop's name.
#include "platform/engine/Asset.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Registry.h"

#include <vector>

namespace SpatialMap_SparseSpatialMap {

using retablo::Behaviour;
using retablo::GameObject;
using retablo::Object;
using retablo::ParamType;
using retablo::Ref;
using retablo::Sprite;
using retablo::Value;

class PropCollection : public Behaviour {
public:
    struct Templet {
        Ref<GameObject> Object;
        Ref<Sprite> Icon;
    };

    // The collection of the running scene, set when it is created.
    static Ref<PropCollection> Instance;
    std::vector<Templet> Templets;

protected:
    void Awake() override;
};

}  // namespace SpatialMap_SparseSpatialMap

namespace retablo {
template <>
struct ValueTraits<SpatialMap_SparseSpatialMap::PropCollection::Templet> {
    static Value To(const SpatialMap_SparseSpatialMap::PropCollection::Templet& t) {
        return Value::Record({{"Object", Value::Ref(t.Object.get())}, {"Icon", Value::Ref(t.Icon.get())}});
    }
    static constexpr ParamType::Kind kind = ParamType::Kind::Other;
};
}  // namespace retablo
