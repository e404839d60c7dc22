#pragma once
// The app's place in the world: where it keeps its files, what it runs on, and the few
// outside services (a web address to open, the local clock) that behaviours ask for.
#include <chrono>
#include <string>
#include <string_view>

namespace retablo {

enum class RuntimePlatform { Android, Editor, Windows, OSX, Linux };

struct DateTime {
    int year = 2026, month = 1, day = 1, hour = 12, minute = 0, second = 0;
};

class Application {
public:
    // The folder where the app keeps what it writes (map descriptions, copied videos).
    static const std::string& persistentDataPath();
    static void SetPersistentDataPath(std::string path);
    // The user's data folder for the app, used when no other folder is given.
    static std::string DefaultPersistentDataPath();

    // The app's read-only files (videos...), shipped beside the program.
    static const std::string& streamingAssetsPath();
    static void SetStreamingAssetsPath(std::string path);
    // The "assets" folder beside the running program (or, installed, in its share/retablo).
    static std::string DefaultStreamingAssetsPath();

    static RuntimePlatform platform();
    // True when the app runs inside the engine's editor.
    static bool isEditor();
    static int androidSdkLevel();
    static void SetPlatform(RuntimePlatform platform, int androidSdkLevel = 0);
    static RuntimePlatform ParsePlatform(std::string_view name, bool& ok);

    // Hands an address to the platform to open outside the app.
    static void OpenURL(std::string_view url);

    // Local date and time as the app reads it.
    static DateTime Now();
    static void SetClock(DateTime local);
    // Back to the start-up state (the engine's reset seam runs it).
    static void Reset();
};

}  // namespace retablo
