/*
 * Answers for a single Java class and field out of Application's platform and SDK level, and
 * throws for anything else. One State, shared by all objects, carries the handle count and the
 * failure switch.
 */
#include "platform/engine/AndroidJavaClass.h"

#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Reset.h"

namespace retablo {
namespace {

constexpr std::string_view kVersionClass = "android.os.Build$VERSION";
constexpr std::string_view kSdkField = "SDK_INT";

struct State {
    int open = 0;
    bool readsFail = false;
};
State& S() {
    static State s;
    return s;
}

const bool kAndroidJavaClassResets = RegisterReset(Service::AndroidSystem, &AndroidJavaClass::Reset);

}  // namespace

AndroidJavaClass::AndroidJavaClass(std::string className) : className_(std::move(className)) {
    if (Application::platform() != RuntimePlatform::Android)
        throw AndroidJavaException(Format("No Java class {0}: the app does not run on Android", className_));
    if (className_ != kVersionClass) throw AndroidJavaException(Format("No Java class {0}", className_));
    // Counted last: if a check above throws, the destructor never runs, and an earlier increment
    // would stay in the count.
    ++S().open;
}

AndroidJavaClass::~AndroidJavaClass() { --S().open; }

int AndroidJavaClass::GetStaticInt(std::string_view field) const {
    // Tested before the name, so an unknown field also gets this message while the switch is on.
    if (S().readsFail) throw AndroidJavaException(Format("Cannot read the field {0} of {1}", field, className_));
    if (field != kSdkField) throw AndroidJavaException(Format("No static field {0} in {1}", field, className_));
    return Application::androidSdkLevel();
}

int AndroidJavaClass::openHandles() { return S().open; }
void AndroidJavaClass::SetReadsFail(bool fail) { S().readsFail = fail; }
// The count stays: zeroed with two objects alive, it would end at -2 after their destructors.
void AndroidJavaClass::Reset() { S().readsFail = false; }

}  // namespace retablo
