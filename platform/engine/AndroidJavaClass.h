#pragma once
// The Android system as the app reads it through Java classes, simulated. The one class
// the simulated system has is "android.os.Build$VERSION", whose static field "SDK_INT" is
// the SDK level of the running platform (Application::androidSdkLevel()). A handle is held
// for as long as the object lives and released when it goes, also after a failed read.
//
// Off Android there is no Java to ask: making a handle fails. On Android a failing read can
// be asked for (`platform android fail` in a scenario).
#include <stdexcept>
#include <string>
#include <string_view>

namespace retablo {

struct AndroidJavaException : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class AndroidJavaClass {
public:
    // Throws AndroidJavaException when the class cannot be found.
    explicit AndroidJavaClass(std::string className);
    ~AndroidJavaClass();
    AndroidJavaClass(const AndroidJavaClass&) = delete;
    AndroidJavaClass& operator=(const AndroidJavaClass&) = delete;

    // Throws AndroidJavaException when the field cannot be read.
    int GetStaticInt(std::string_view field) const;

    // Handles not yet released.
    static int openHandles();
    // From now on, reading a static field fails.
    static void SetReadsFail(bool fail);
    static void Reset();

private:
    std::string className_;
};

}  // namespace retablo
