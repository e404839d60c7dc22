/*
 * Keeps the system models, their labels and the camera in step with target events and buttons.
 * Awake saves the camera's position and zoom and the models' rotations, and TransformInicial
 * relies on them to undo what the user changed. Models, parts and labels are matched by object
 * name, so a button acts on whatever bears its own name. Parts are only switched on and off, which
 * lets a reset simply activate the children again.
 */
#include "guide/SystemsHumanBody.h"

#include "guide/GuideNames.h"
#include "platform/engine/Registry.h"

namespace BodyGuide {

using namespace retablo;

namespace {
PinchZoom* ZoomOf(const Ref<Camera>& camera) { return camera ? camera->GetComponent<PinchZoom>() : nullptr; }

// Null for a null object as well as for one without children.
GameObject* FirstChild(GameObject* g) {
    return g && g->transform().childCount() > 0 ? &g->transform().GetChild(0).gameObject() : nullptr;
}
}  // namespace

void SystemsHumanBody::Awake() {
    // One entry per model at the same index; an unset model keeps the identity rotation, so the
    // later indices still line up.
    _rotation.assign(_sistemas.size(), glm::quat(1, 0, 0, 0));
    if (_camera) _positionCamera = _camera->gameObject().transform().position();
    if (PinchZoom* zoom = ZoomOf(_camera)) _scaleCamera = zoom->zoom;
    for (size_t i = 0; i < _sistemas.size(); ++i)
        if (_sistemas[i]) _rotation[i] = _sistemas[i]->transform().rotation();
}

// Hides the labels with other names too; a name that no label bears hides them all.
void SystemsHumanBody::ShowLabels(const std::string& name) {
    for (auto& label : _textos)
        if (label) label->gameObject().SetActive(label->gameObject().name() == name);
}

void SystemsHumanBody::GetTargetActive(GameObject* g) {
    // A target without a child carries no system; there is nothing to show on it.
    GameObject* system = FirstChild(g);
    if (!system) return;
    if (_body) {
        // There is a single body, so a newly found target takes it over from the one that had it.
        _body->transform().SetParent(&system->transform(), true);
        _body->SetActive(true);
    }
    ShowLabels(system->name());
}

// The argument is not used: losing any target detaches the body and resets the parts and angles of
// all the models.
void SystemsHumanBody::GetTargetLose(GameObject*) {
    if (_body) {
        _body->transform().SetParent(nullptr, true);
        _body->SetActive(false);
    }
    for (auto& model : _sistemas) {
        if (!model) continue;
        Transform& t = model->transform();
        for (int i = 0; i < t.childCount(); ++i) {
            GameObject& part = t.GetChild(i).gameObject();
            if (!part.activeSelf()) part.SetActive(true);
        }
        // Uses the fixed rest angles, not the rotation saved in Awake that TransformInicial
        // restores.
        t.SetLocalEulerAngles(kRestEuler);
    }
}

void SystemsHumanBody::InitialPass(const std::string& name) {
    for (auto& model : _sistemas) {
        if (!model) continue;
        // Only the model with this name gets its parts back; the labels follow the name even if no
        // model matches.
        if (model->name() == name) {
            Transform& t = model->transform();
            for (int i = 0; i < t.childCount(); ++i) t.GetChild(i).gameObject().SetActive(true);
        }
        ShowLabels(name);
    }
}

void SystemsHumanBody::InicialState(Button* b) {
    // The button's object must bear the name of the model it resets.
    if (b) InitialPass(b->gameObject().name());
}

void SystemsHumanBody::TransformInicial() {
    if (PinchZoom* zoom = ZoomOf(_camera)) zoom->zoom = _scaleCamera;
    if (_camera) _camera->gameObject().transform().SetPosition(_positionCamera);
    for (size_t i = 0; i < _sistemas.size(); ++i) {
        GameObject* model = _sistemas[i].get();
        if (!model) continue;
        // Parts and labels are reset only for a model that is showing, while the rotation below is
        // restored for hidden ones too.
        if (model->activeInHierarchy()) InitialPass(model->name());
        // The list may have grown since Awake; a model with no saved rotation keeps its present
        // one.
        if (i < _rotation.size()) model->transform().SetRotation(_rotation[i]);
    }
}

void SystemsHumanBody::ChangeModelo3D(Button* b) {
    if (!b) return;
    const std::string& name = b->gameObject().name();
    for (auto& model : _sistemas) {
        if (!model) continue;
        Transform& t = model->transform();
        for (int i = 0; i < t.childCount(); ++i) {
            GameObject& part = t.GetChild(i).gameObject();
            // The name is compared with the parts of every model, so a model without that part
            // keeps at most the always-shown one, which is left as it was and not switched on.
            if (part.name() == name) part.SetActive(true);
            else if (part.name() != kAlwaysShownPart) part.SetActive(false);
        }
    }
    ShowLabels(name);
}

// Awake refills _rotation from the models, so a value given to it earlier does not last.
RETABLO_CLASS(SystemsHumanBody, Behaviour) {
    c.Field("_sistemas", &SystemsHumanBody::_sistemas);
    c.Field("_textos", &SystemsHumanBody::_textos);
    c.Field("_body", &SystemsHumanBody::_body);
    c.Field("_camera", &SystemsHumanBody::_camera);
    c.Field("_rotation", &SystemsHumanBody::_rotation);
    c.Field("_positionCamera", &SystemsHumanBody::_positionCamera);
    c.Field("_scaleCamera", &SystemsHumanBody::_scaleCamera);
    c.Operation("GetTargetActive", &SystemsHumanBody::GetTargetActive);
    c.Operation("GetTargetLose", &SystemsHumanBody::GetTargetLose);
    c.Operation("TransformInicial", &SystemsHumanBody::TransformInicial);
    c.Operation("InicialState", &SystemsHumanBody::InicialState);
    c.Operation("ChangeModelo3D", &SystemsHumanBody::ChangeModelo3D);
}

}  // namespace BodyGuide
