/*
 * Exercises the hub singleton: its default flags, logging, one-shot sounds, and its switches for
 * the console, the frame-rate overlay and the Loom dispatcher. Tests call the hub, run a frame
 * where the effect needs one, and then look at the captured log, the recorded labels or the
 * objects in the scenes. Hiding an overlay destroys it only by the end of the next frame, so
 * several tests count objects both before and after a frame.
 */
#include "core/TolvikManager.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/Scene.h"

namespace {

using Tolvik::TolvikManager;

class TolvikManagerTest : public ::testing::Test {
protected:
    // The engine is declared first, so it is built before the log capture and destroyed after it.
    engine::Engine engine;
    engine::LogCapture log;
};

TEST_F(TolvikManagerTest, CreatedOnPersistentObjectWithDefaultFlags) {
    TolvikManager* hub = TolvikManager::Instance();
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(hub->GetGameObject().GetName(), "Tolvik.TolvikManager (Singleton)");
    EXPECT_EQ(hub->GetGameObject().GetScene(), &engine::Scenes().PersistentScene());
    EXPECT_FALSE(hub->showDebugMessage);
    EXPECT_FALSE(hub->isAssetBundleSimulateMode);
    EXPECT_FALSE(hub->isExternLuaMode);
    EXPECT_FALSE(hub->isEncrypAssetBundle);
    EXPECT_EQ(hub->simulateBundleType, nullptr);
    EXPECT_EQ(hub->audioButtonScale, 1.0f);
    EXPECT_EQ(TolvikManager::Instance(), hub);
}

TEST_F(TolvikManagerTest, FlagsKeepTheirValuesAcrossFrames) {
    TolvikManager::Instance()->isEncrypAssetBundle = true;
    TolvikManager::Instance()->audioButtonScale = 0.25f;
    engine.RunFrame(0.016f);
    EXPECT_TRUE(TolvikManager::Instance()->isEncrypAssetBundle);
    EXPECT_EQ(TolvikManager::Instance()->audioButtonScale, 0.25f);
}

TEST_F(TolvikManagerTest, FlagsAreReachableByName) {
    // The lookup goes through the registered names, which the compiler does not check. A field
    // missing from the registration would still work in C++ and fail only here.
    const engine::TypeInfo* type = engine::TypeRegistry::Get().Find("Tolvik.TolvikManager");
    ASSERT_NE(type, nullptr);
    for (const char* name : {"showDebugMessage", "isAssetBundleSimulateMode", "isExternLuaMode",
                             "isEncrypAssetBundle", "audioButtonScale"})
        EXPECT_NE(type->FindField(name), nullptr) << name;
}

TEST_F(TolvikManagerTest, DebugWritesOnlyWhileShowDebugMessageIsSet) {
    TolvikManager* hub = TolvikManager::Instance();
    // Drops whatever was logged up to this point, so that the entries below come from Debug alone.
    log.Clear();
    hub->Debug("hidden line");
    EXPECT_TRUE(log.Entries().empty());
    hub->showDebugMessage = true;
    // The braces show that the message is passed on as it stands and not treated as a format
    // string.
    hub->Debug("shown {0} line");
    auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, engine::LogType::Log);
    EXPECT_EQ(entries[0].condition, "shown {0} line");
}

TEST_F(TolvikManagerTest, LogExceptionWritesAtExceptionLevel) {
    TolvikManager* hub = TolvikManager::Instance();
    hub->LogException(std::runtime_error("disk full"));
    EXPECT_EQ(log.Count(engine::LogType::Exception, "disk full"), 1);
    // An exception_ptr offers no what(), so the text can be reached only by rethrowing the stored
    // exception.
    hub->LogException(std::make_exception_ptr(std::invalid_argument("bad path")));
    EXPECT_EQ(log.Count(engine::LogType::Exception, "bad path"), 1);
}

TEST_F(TolvikManagerTest, DisposeDoesNothing) {
    TolvikManager* hub = TolvikManager::Instance();
    hub->Dispose();
    // Destruction takes effect during a frame, so the hub has to survive one before the test can
    // say that Dispose did nothing.
    engine.RunFrame(0.016f);
    EXPECT_EQ(TolvikManager::Instance(), hub);
}

} // namespace

namespace {

// The base fixture is built first, so its engine is ready when the hub member is initialised.
class TolvikManagerSoundTest : public TolvikManagerTest {
protected:
    engine::AudioClip clip{"click", 0.1f};
    TolvikManager* hub = TolvikManager::Instance();
    // Looks the source up on each call and dereferences it unchecked, so the hub must carry an
    // AudioSource. The list keeps earlier sounds, and callers compare sizes or read the last
    // entry.
    const std::vector<engine::AudioSource::OneShot>& Played() {
        return hub->GetGameObject().GetComponent<engine::AudioSource>()->OneShots();
    }
};

TEST_F(TolvikManagerSoundTest, CreationAddsTheSharedAudioSource) {
    auto sources = hub->GetGameObject().GetComponents<engine::AudioSource>();
    EXPECT_EQ(sources.size(), 1u);
}

TEST_F(TolvikManagerSoundTest, PlaysOnlyAtAPositiveScale) {
    struct Case {
        float scale;
        bool plays;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The rule is scale > 0. Negative zero equals zero and NaN fails every ordered comparison, so
    // neither plays. There is no upper limit: infinity plays and arrives unchanged as the volume
    // scale.
    for (Case c :
         {Case{0.0f, false}, Case{-1.0f, false}, Case{-0.0f, false}, Case{0.01f, true}, Case{1.0f, true},
          Case{std::numeric_limits<float>::quiet_NaN(), false}, Case{-inf, false}, Case{inf, true}}) {
        // Sounds from earlier cases stay in the list, so each case is measured against the size
        // just before it. At the end the list holds three.
        size_t before = Played().size();
        hub->PlayOneShot(&clip, c.scale);
        ASSERT_EQ(Played().size(), before + (c.plays ? 1 : 0)) << c.scale;
        if (c.plays) {
            EXPECT_EQ(Played().back().volumeScale, c.scale);
        }
    }
}

TEST_F(TolvikManagerSoundTest, OneShotsOverlap) {
    engine::AudioClip other("hit");
    hub->PlayOneShot(&clip, 1.0f);
    hub->PlayOneShot(&other, 0.5f);
    // The second sound neither replaces nor stops the first, and both are kept in call order.
    ASSERT_EQ(Played().size(), 2u);
    EXPECT_EQ(Played()[0].clipName, "click");
    EXPECT_EQ(Played()[1].clipName, "hit");
}

} // namespace

#include "core/TolvikConsole.h"
#include "core/TolvikFPS.h"
#include "engine/GUI.h"

namespace {

using Tolvik::TolvikConsole;
using Tolvik::TolvikFPS;

// Counts through the scene lookup, which creates nothing. Asking for the singleton could create
// the very object whose absence is being checked.
int Count(const engine::TypeInfo& type) {
    return static_cast<int>(engine::Scenes().FindObjectsOfType(type).size());
}

TEST_F(TolvikManagerTest, CreationCreatesTheConsoleWhichIgnoresTheMissingEntryModule) {
    TolvikManager::Instance();
    ASSERT_EQ(Count(TolvikConsole::StaticType()), 1);
    TolvikConsole* console = TolvikConsole::Instance();
    // The two messages differ only in the module name. The first matches the ignore entry even
    // with text in front of it, and it is not stored either, which is why Logs() ends with one
    // entry.
    engine::Debug::LogError("[string \"loader\"]: AppMain.lua, file is not existed");
    EXPECT_FALSE(console->IsVisible());
    engine::Debug::LogError("[string \"loader\"]: Other.lua, file is not existed");
    EXPECT_TRUE(console->IsVisible());
    EXPECT_EQ(console->Logs().size(), 1u);
}

TEST_F(TolvikManagerTest, ShowConsoleTwiceLeavesOneConsole) {
    TolvikManager* hub = TolvikManager::Instance();
    // The hub's creation has already made a console, so both calls must find that one. Showing it
    // only makes sure that it exists; its window stays closed until something opens it.
    hub->ShowConsole(true);
    hub->ShowConsole(true);
    engine.RunFrame(0.016f);
    EXPECT_EQ(Count(TolvikConsole::StaticType()), 1);
    EXPECT_FALSE(TolvikConsole::Instance()->IsVisible());
}

TEST_F(TolvikManagerTest, HidingAMissingConsoleCreatesAndDestroysOne) {
    TolvikManager* hub = TolvikManager::Instance();
    // This removes the console that came with the hub. The next call finds none, so it makes one
    // and marks it for destruction: the count is 1 right after the call and 0 after the frame.
    hub->ShowConsole(false);
    engine.RunFrame(0.016f);
    EXPECT_EQ(Count(TolvikConsole::StaticType()), 0);
    hub->ShowConsole(false); // none exists now
    EXPECT_EQ(Count(TolvikConsole::StaticType()), 1);
    engine.RunFrame(0.016f);
    EXPECT_EQ(Count(TolvikConsole::StaticType()), 0);
    // A console made later has no ignore entry: only the hub's creation adds it.
    hub->ShowConsole(true);
    engine::Debug::LogError("AppMain.lua, file is not existed");
    EXPECT_TRUE(TolvikConsole::Instance()->IsVisible());
}

TEST_F(TolvikManagerTest, ShowFPSPlacesTheOverlayAndHidingDestroysIt) {
    TolvikManager* hub = TolvikManager::Instance();
    hub->ShowFPS(true, 2, 32);
    engine.RunFrame(0.016f);
    ASSERT_EQ(Count(TolvikFPS::StaticType()), 1);
    auto labels = engine::GUIRecorder::Find(engine::GUIElementKind::Label);
    ASSERT_EQ(labels.size(), 1u);
    // The fixture's engine uses the default screen width of 1280. 145 is the label's width of 125
    // plus the margin of 20, which puts the left edge at 1135.
    EXPECT_EQ(labels[0].rect, std::optional<engine::Rect>(engine::Rect{1280 - 145, 15, 125, 40}));
    EXPECT_EQ(labels[0].style.fontSize, 32);
    hub->ShowFPS(false, 0, 0);
    engine.RunFrame(0.016f);
    EXPECT_EQ(Count(TolvikFPS::StaticType()), 0);
    // With no overlay left, hiding behaves as it does for the console: one is created on the spot
    // and lives until the next frame.
    hub->ShowFPS(false, 0, 0);
    EXPECT_EQ(Count(TolvikFPS::StaticType()), 1);
    engine.RunFrame(0.016f);
    EXPECT_EQ(Count(TolvikFPS::StaticType()), 0);
}

} // namespace

#include "core/Loom.h"

namespace {

TEST_F(TolvikManagerTest, EnableLoomAsyncThreadStartsTheDispatcher) {
    // Starts from a reset dispatcher, so the result does not depend on tests that ran earlier in
    // the same process.
    Tolvik::Loom::ResetForTesting();
    TolvikManager::Instance()->EnableLoomAsyncThread();
    Tolvik::Loom* loom = Tolvik::Loom::Current();
    ASSERT_NE(loom, nullptr);
    EXPECT_EQ(loom->GetGameObject().GetName(), "Loom");
    // Enabling a second time must keep the running dispatcher and not replace it.
    TolvikManager::Instance()->EnableLoomAsyncThread();
    EXPECT_EQ(Tolvik::Loom::Current(), loom);
}

} // namespace
