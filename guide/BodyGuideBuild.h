#pragma once
// The pieces the BodyGuide scene is built from. The scene puts them together in its own
// order (creation order is the order behaviours wake and step in); test scenes build one
// piece on its own from the same code, with the content they need.
#include "guide/AudioSystem.h"
#include "guide/BodyGuideContent.h"
#include "guide/Config_App.h"
#include "guide/Interfaz_Behaviour.h"
#include "guide/VideoPlayer_Behaviour.h"
#include "kit/SceneKit.h"
#include "platform/ar/AR.h"
#include "platform/engine/Engine.h"
#include "platform/ui/UI.h"

#include <map>
#include <span>
#include <string_view>
#include <vector>

namespace BodyGuide {

using retablo::AudioSource;
using retablo::Button;
using retablo::Camera;
using retablo::GameObject;
using retablo::ImageTracker;
using retablo::Ref;
using retablo::ScrollRect;
using retablo::Scrollbar;
using retablo::Slider;
using retablo::SpriteRenderer;
using retablo::VideoPlayer;

using Kit::MakeButton;
using Kit::MakeObject;

// The menu icons, resources found by path; a later load finds them already there.
void AddMenuSprites();

// ARSession with its ImageTracker, ARCamera with the camera image PlaneAR, and the free 3D
// camera Camera3D (inactive, with its pinch zoom).
struct Cameras {
    GameObject* session;
    ImageTracker* tracker;
    GameObject* arCamera;
    GameObject* planeAR;
    GameObject* camera3d;
    Camera* camera3dCamera;
};
Cameras BuildCameras();

// One image target per system, its system object first, loading into the tracker.
void BuildTargets(std::span<const SystemContent> systems, ImageTracker& tracker);

// Body (hidden) with one model per system, each at its rest angles with its parts, and the
// hidden labels under Etiquetas.
struct Models {
    GameObject* body;
    std::vector<Ref<GameObject>> models;
    std::vector<Ref<SpriteRenderer>> labels;
};
Models BuildModels(std::span<const SystemContent> systems);

// Canvas with the main interface InterfazKX, the video interface InterfazVideo (hidden) and
// the video panel PanelVideo, whose screen PantallaVideo (hidden) holds the intro video.
struct CanvasParts {
    GameObject* canvas;
    GameObject* main;
    GameObject* videoUi;
    GameObject* panel;
    GameObject* screen;
    VideoPlayer* video;
};
CanvasParts BuildCanvas();

// The guide's opening on the app object: the intro video, then the main interface.
Config_App& AddOpening(GameObject& app, const CanvasParts& canvas, GameObject& arCamera);

// The interface panels under the main interface: the bottom menu with its toggle, the plus
// button and the plus sub-menu with its two icon buttons; the information panel with its
// toggle and one page set per name under its scroll view; the hidden rotation arrows.
struct InterfacePanels {
    Interfaz_Behaviour* panels;
    GameObject* menuInferior;
    GameObject* arrowInferior;
    Button* plus;
    GameObject* menuPlus;
    GameObject* menuPaginado;
    GameObject* arrowPaginado;
    ScrollRect* scroll;
    GameObject* arrowsRotacion;
    Button* mundo3d;
    Button* ojo;
};
InterfacePanels BuildInterfacePanels(GameObject& app, GameObject& main, const Cameras& cameras,
                                     const std::vector<Ref<GameObject>>& models,
                                     std::span<const std::string_view> pageSets);

// The narration on the app object: its audio source, every system's title and main clip,
// and the clip buttons in the plus sub-menu.
struct Narration {
    AudioSource* source;
    AudioSystem* audio;
    std::map<std::string_view, Button*> clipButtons;
};
Narration BuildNarration(GameObject& app, GameObject& menuPlus, std::span<const SystemContent> systems);

// What the video panel's controls reach outside the canvas.
struct VideoPanelLinks {
    GameObject* arCamera;
    GameObject* menuPlus;
    Button* plus;
    Button* tutorial;
    Button* information;
    AudioSystem* narration;
    Interfaz_Behaviour* panels;
};
// The video panel's controls: the screen laid out on the display, with the video's sound
// and the collider and body one finger drags it by, and its maximise button; the position
// bar, the volume and the video area with its hidden controls; the video buttons of the plus
// sub-menu. Wires the panel behaviour to all of it.
struct VideoPanelControls {
    Scrollbar* bar;
    Slider* volume;
};
VideoPanelControls BuildVideoPanel(VideoPlayer_Behaviour& videoPanel, const CanvasParts& canvas, const VideoPanelLinks& links);

}  // namespace BodyGuide
