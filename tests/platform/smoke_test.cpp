/*
 * Resets the engine once, so the test passes if that call returns.
 */
#include "platform/Engine.h"
#include <gtest/gtest.h>
TEST(Smoke, Builds) { retablo::Engine::Reset(); SUCCEED(); }
