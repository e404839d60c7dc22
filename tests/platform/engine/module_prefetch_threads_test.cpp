// Modules loaded ahead on a worker: a use meanwhile gets the same interface, and a module that
// cannot load is left for its first use to report.
#include "platform/engine/Module.h"
#include "platform/render/ModelReader.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace retablo {
namespace {

TEST(ModulePrefetchTest, LoadsOnAWorkerWhileAUseMeanwhileWaitsForTheSameInterface) {
    Module model("libretablo_model.so", "retablo_model_module", kModelReaderVersion);
    ModelReader* meanwhile = nullptr;
    {
        ModulePrefetch prefetch({[&] { model.Interface<ModelReader>(); }});
        meanwhile = &model.Interface<ModelReader>();
    }
    EXPECT_TRUE(model.loaded());
    EXPECT_EQ(&model.Interface<ModelReader>(), meanwhile);
}

TEST(ModulePrefetchTest, AModuleThatCannotLoadIsLeftForItsFirstUseAndTheOthersStillLoad) {
    Module missing("libretablo_nothing.so", "entry", 1);
    Module model("libretablo_model.so", "retablo_model_module", kModelReaderVersion);
    {
        ModulePrefetch prefetch({[&] { missing.Interface<ModelReader>(); },
                                 [] { throw std::runtime_error("not a module error"); },
                                 [&] { model.Interface<ModelReader>(); }});
    }
    EXPECT_TRUE(model.loaded());
    EXPECT_FALSE(missing.loaded());
    EXPECT_THROW(missing.Interface<ModelReader>(), ModuleError);
}

}  // namespace
}  // namespace retablo
