/*
 * Makes the running scene's list of prop kinds reachable through one static reference, which
 * waking sets and a registered reset empties.
 */
#include "spatial_map/PropCollection.h"

#include "platform/engine/Registry.h"
#include "platform/engine/Reset.h"

namespace SpatialMap_SparseSpatialMap {

using namespace retablo;

namespace {
const bool kPropCollectionResets = RegisterReset(Service::PropCollection, [] { PropCollection::Instance.reset(); });
}  // namespace

Ref<PropCollection> PropCollection::Instance;

// A collection that wakes later takes the place of the earlier one.
void PropCollection::Awake() { Instance = Ref<PropCollection>(this); }

RETABLO_CLASS(PropCollection, Behaviour) {
    c.Property("Instance", [](const PropCollection&) { return PropCollection::Instance; });
    c.Field("Templets", &PropCollection::Templets);
}

}  // namespace SpatialMap_SparseSpatialMap
