#pragma once
// The six body systems of the guide, in registration order, with the names that tie their
// targets, models, labels, clips and page sets together.
#include <array>
#include <cstdint>
#include <string_view>

#include <glm/vec2.hpp>

namespace BodyGuide {

struct SystemContent {
    std::string_view target;      // the image target's object
    std::string_view system;      // the target's first child, the model and the label
    std::string_view image;       // the name stored with the target image
    std::string_view titleClip;
    std::string_view mainClip;
    std::string_view pages;       // the page set
    std::array<std::string_view, 3> parts;
};

inline constexpr std::array<SystemContent, 6> kSystems{{
    {"ImageTarget-Respiratorio", "Sistema_Respiratorio", "respiratorio", "Sistema_Respiratorio_Titulo",
     "Sistema_Respiratorio", "Paginado_Respiratorio", {"Body_2", "Pulmones", "Traquea"}},
    {"ImageTarget-Circulatorio", "Sistema_Circulatorio", "circulatorio", "Sistema_Circulatorio_Titulo",
     "Sistema_Circulatorio", "Paginado_Circulatorio", {"Body_2", "Corazon", "Venas"}},
    {"ImageTarget-Oseo", "Sistema_Oseo", "oseo", "Sistema_Oseo_Titulo", "Sistema_Oseo", "Paginado_Oseo",
     {"Body_2", "Craneo", "Columna"}},
    {"ImageTarget-Digestivo", "Sistema_Digestivo", "digestivo", "Sistema_Digestivo_Titulo", "Sistema_Digestivo",
     "Paginado_Digestivo", {"Body_2", "Estomago", "Intestinos"}},
    {"ImageTarget-Muscular", "Sistema_Muscular", "muscular", "Sistema_Muscular_Titulo", "Sistema_Muscular",
     "Paginado_Muscular", {"Body_2", "Biceps", "Cuadriceps"}},
    {"ImageTarget-Nervioso", "Sistema_Nervioso", "nervioso", "Sistema_Nervioso_Titulo", "Sistema_Nervioso",
     "Paginado_Nervioso", {"Body_2", "Cerebro", "Nervios"}},
}};

// Every printed target is an A4 sheet, width and height in metres.
inline constexpr glm::vec2 kTargetSize{0.21f, 0.297f};
// A system label's pixels a metre: its 256-pixel card about as wide as the sheet.
inline constexpr float kLabelPixelsPerMetre = 1200;

inline constexpr double kTitleClipSeconds = 2;
inline constexpr double kMainClipSeconds = 30;

// The clips that interface buttons of the same name play.
struct ButtonClip {
    std::string_view name;
    double seconds;
};
inline constexpr std::array<ButtonClip, 2> kButtonClips{{{"Bienvenida", 4}, {"Instrucciones", 6}}};

// The menu buttons' icons are numbered sprites, 1 to this.
inline constexpr int kMenuSpriteCount = 20;

// The intro video: 1900 frames at 30 a second, so its end frame comes about 63 s in.
inline constexpr std::string_view kIntroVideoPath = "KX_V2/Video/Intro";
inline constexpr uint64_t kIntroFrames = 1900;
inline constexpr double kIntroFrameRate = 30;
// Its pictures, in the streaming-assets folder (made by scripts/intro-video.sh).
inline constexpr std::string_view kIntroVideoPicture = "Videos/Intro.mp4";
// The clip buttons that the video feature dims while it is off.
inline constexpr std::string_view kTutorialButton = "Instrucciones";
inline constexpr std::string_view kInformationButton = "Bienvenida";

}  // namespace BodyGuide
