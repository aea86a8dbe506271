#include "app/HotTestScript.h"

#include <gtest/gtest.h>

#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/TypeInfo.h"

namespace {

TEST(HotTestScriptTest, AnnouncesItselfOnceAtItsFirstFrame) {
    engine::Engine eng;
    engine::LogCapture log;
    // Hot-updated scenes name it by its bare type name.
    const engine::TypeInfo* type = engine::TypeRegistry::Get().Find("HotTestScript");
    ASSERT_NE(type, nullptr);
    engine::GameObject::Create("Hot")->AddComponent(*type);
    EXPECT_EQ(log.Count(engine::LogType::Log, HotTestScript::kStartLine), 0);
    for (int i = 0; i < 3; ++i)
        eng.RunFrame(1.0f / 60);
    EXPECT_EQ(log.Count(engine::LogType::Log, HotTestScript::kStartLine), 1);
    EXPECT_EQ(log.Entries().size(), 1u);
}

} // namespace
