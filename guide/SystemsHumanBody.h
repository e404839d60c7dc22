#pragma once
#include "platform/engine/Engine.h"
#include "platform/ui/UI.h"

#include <vector>

namespace BodyGuide {

using retablo::Behaviour;
using retablo::Button;
using retablo::Camera;
using retablo::GameObject;
using retablo::Ref;
using retablo::SpriteRenderer;

// Shows the body model on a found target with its system's label, switches the parts of
// the system models from buttons, and puts models and camera back as they were at start.
class SystemsHumanBody : public Behaviour {
public:
    std::vector<Ref<GameObject>> _sistemas;
    std::vector<Ref<SpriteRenderer>> _textos;
    Ref<GameObject> _body;
    Ref<Camera> _camera;
    std::vector<glm::quat> _rotation;
    glm::vec3 _positionCamera{0, 0, 0};
    float _scaleCamera = 0;

    void GetTargetActive(GameObject* g);
    void GetTargetLose(GameObject* g);
    void TransformInicial();
    void InicialState(Button* b);
    void ChangeModelo3D(Button* b);

protected:
    void Awake() override;

private:
    void InitialPass(const std::string& name);
    void ShowLabels(const std::string& name);
};

}  // namespace BodyGuide
