// Clones of the platform's components read as their originals, field by field: every
// registered field, the bases' and the enabled flag too, and what a class keeps beside its
// fields (a body's velocities, a mesh collider's own triangles).
#include "platform/ar/AR.h"
#include "platform/ar/DenseSpatialMap.h"
#include "platform/ar/Session.h"
#include "platform/ar/SparseMap.h"
#include "platform/engine/Registry.h"
#include "platform/media/Audio.h"
#include "platform/media/Video.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "tests/CaseName.h"
#include "tests/Fixture.h"

#include <functional>

namespace retablo {
namespace {

// Clones one component of each listed class and compares the copy with its original through the
// Registry. A case's make function puts the component on an inactive template,
// GameObject::Instantiate copies the template, and the test walks the class's registered fields,
// comparing their text. A field left at its default would match even if cloning skipped it, so the
// cases set values of their own. A separate test covers the mesh collider's triangles by address.
struct CloneCase {
    std::string name;
    // Adds the component to the template object with scene-set values unlike the defaults.
    std::function<Component&(GameObject&, GameObject& elsewhere)> make;
};

// A component that others must be able to clone gets its entry here. The make function adds
// exactly one component to g, since the test expects the clone to hold one; whatever it refers to
// goes on the other object.
const CloneCase kCases[] = {
    {"AudioSource",
     [](GameObject& g, GameObject&) -> Component& {
         auto& a = g.AddComponent<AudioSource>();
         a.clip = Ref<AudioClip>(Resources::Make<AudioClip>("Clip", 2.0));
         a.volume = 0.25f;
         return a;
     }},
    {"VideoPlayer",
     [](GameObject& g, GameObject&) -> Component& {
         auto& v = g.AddComponent<VideoPlayer>();
         v.source = VideoSource::Url;
         v.url = "file:///videos/a.mp4";
         v.isLooping = true;
         v.clip = Ref<VideoClip>(Resources::Make<VideoClip>("Clip", 30, 30.0));
         return v;
     }},
    {"Rigidbody",
     [](GameObject& g, GameObject&) -> Component& {
         auto& b = g.AddComponent<Rigidbody>();
         b.mass = 2;
         b.drag = 0.5f;
         b.angularDrag = 0.25f;
         b.useGravity = false;
         b.isKinematic = true;
         // Velocities are given through setters, after the public fields.
         b.SetVelocity({1, 2, 3});
         b.SetAngularVelocity({0, 0.5f, 0});
         return b;
     }},
    {"BoxCollider",
     [](GameObject& g, GameObject&) -> Component& {
         auto& c = g.AddComponent<BoxCollider>();
         c.center = {0, 0.5f, 0};
         c.size = {2, 1, 3};
         c.friction = 0.25f;
         c.bounciness = 0.75f;
         return c;
     }},
    {"SphereCollider",
     [](GameObject& g, GameObject&) -> Component& {
         auto& c = g.AddComponent<SphereCollider>();
         c.center = {1, 0, 0};
         c.radius = 0.05f;
         return c;
     }},
    {"MeshCollider",
     [](GameObject& g, GameObject&) -> Component& {
         auto& c = g.AddComponent<MeshCollider>();
         // The second list indexes the first in threes: corners 0, 1, 2 and then 0, 2, 3, two
         // triangles that share an edge.
         c.SetTriangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 1, 2, 0, 2, 3});
         c.friction = 0.5f;
         return c;
     }},
    {"ARSession",
     [](GameObject& g, GameObject& elsewhere) -> Component& {
         auto& s = g.AddComponent<ARSession>();
         s.centerMode = CenterMode::WorldRoot;
         s.horizontalFlip = true;
         // The root lives on an object outside the template, so the clone's reference must still
         // name that same object. On g it would be a second component and break the count.
         s.worldRoot = Ref<WorldRootController>(elsewhere.AddComponent<WorldRootController>());
         return s;
     }},
    {"SparseMapWorker",
     [](GameObject& g, GameObject&) -> Component& {
         auto& w = g.AddComponent<SparseMapWorker>();
         w.WorkingMode = SparseMapWorkingMode::Build;
         w.LocalizationMode = SparseMapLocalizationMode::KeepUpdate;
         w.UseLocalizer = false;
         return w;
     }},
    {"ImageTargetController",
     [](GameObject& g, GameObject& elsewhere) -> Component& {
         auto& t = g.AddComponent<ImageTargetController>();
         t.targetName = "namecard";
         t.size = {0.16f, 0.1f};
         // Like the session's root, the tracker stays outside the template and is shared by the
         // original and its clone.
         t.tracker = Ref<ImageTracker>(elsewhere.AddComponent<ImageTracker>());
         return t;
     }},
    {"ImageTracker", [](GameObject& g, GameObject&) -> Component& { return g.AddComponent<ImageTracker>(); }},
    {"SparseMapController",
     [](GameObject& g, GameObject&) -> Component& {
         auto& m = g.AddComponent<SparseMapController>();
         m.SourceType = SparseMapController::DataSource::MapManager;
         m.MapManagerSource = {"id-1", "Kitchen"};
         return m;
     }},
    {"DenseSpatialMapBuilder",
     [](GameObject& g, GameObject&) -> Component& {
         auto& d = g.AddComponent<DenseSpatialMapBuilder>();
         // Set through methods, so the comparison depends on what the class registers for them.
         d.SetRenderMesh(false);
         d.SetMeshColor({0.25f, 0.5f, 0.75f, 1});
         return d;
     }},
};

class CloneFields : public testing::EngineTest, public ::testing::WithParamInterface<CloneCase> {};

TEST_P(CloneFields, AClonedComponentReadsAsItsOriginal) {
    // Templates sit out of sight, as the scenes keep them, so neither copy runs.
    GameObject& elsewhere = GameObject::Create("Elsewhere");
    GameObject& original = GameObject::Create("Template");
    // Switched off before the component is added; done afterwards, the component would have joined
    // an active object first.
    original.SetActive(false);
    Component& made = GetParam().make(original, elsewhere);
    // Turned off because a new Behaviour that lost the flag in cloning would come up enabled and
    // look right. The pointer cast gives null for a component that is no Behaviour, which is then
    // left alone.
    if (auto* b = dynamic_cast<Behaviour*>(&made)) b->SetEnabled(false);

    GameObject& clone = GameObject::Instantiate(original);
    // Has to stop the test: a class that cannot be cloned leaves the list empty, and front() on an
    // empty vector is undefined.
    ASSERT_EQ(clone.components().size(), 1u) << "the class cannot be cloned";
    const Component& copy = *clone.components().front();
    const ClassInfo* cls = Registry::Of(made);
    // Stops here for a class that was never registered, since the loop below reads through the
    // pointer.
    ASSERT_TRUE(cls);
    EXPECT_EQ(Registry::Of(copy), cls);
    // Comparing text lets one loop serve numbers, vectors and references alike. A field added to a
    // class is covered as soon as it is registered, though it proves little until its case gives
    // it a value unlike the default.
    for (const FieldInfo* f : cls->AllFields())
        EXPECT_EQ(f->get(copy).ToString(), f->get(made).ToString()) << cls->name << "." << f->name;
    // A cast to a reference throws std::bad_cast when it does not fit, so each class in the table
    // has to be a Behaviour.
    EXPECT_FALSE(dynamic_cast<const Behaviour&>(copy).enabled());
}

INSTANTIATE_TEST_SUITE_P(PlatformComponents, CloneFields, ::testing::ValuesIn(kCases), testing::ByName{});

using CloneShares = testing::EngineTest;

// The triangles are set by SetTriangles and not assigned as a field, so they get a check of their
// own.
TEST_F(CloneShares, AMeshColliderCloneTakesItsOriginalsTriangles) {
    GameObject& original = GameObject::Create("Template");
    original.SetActive(false);
    auto& mesh = original.AddComponent<MeshCollider>();
    mesh.SetTriangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    GameObject& clone = GameObject::Instantiate(original);
    // Compares addresses, not contents: the clone has to read the very same vertex list as its
    // original, and an equal copy would fail.
    EXPECT_EQ(&clone.GetComponent<MeshCollider>()->vertices(), &mesh.vertices());
}

}  // namespace
}  // namespace retablo
