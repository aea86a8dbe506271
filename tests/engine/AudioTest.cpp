/*
 * Drives one AudioSource through overlapping one-shots, null or destroyed clips, and a clip that
 * dies after it was played. Each test plays clips, then reads the list the source keeps of its
 * plays, where an entry holds a clip handle, a copied name, a volume scale, a time and a frame.
 * Refused plays show up in the log capture instead of that list.
 */
#include "engine/Audio.h"

#include <gtest/gtest.h>

#include "engine/Debug.h"
#include "engine/Engine.h"

namespace {

class AudioTest : public ::testing::Test {
protected:
    // Declared first because members are built in order, and the source below is created on a
    // GameObject while this engine exists.
    engine::Engine engine;
    engine::LogCapture log;
    engine::AudioSource* source = engine::GameObject::Create("Speaker")->AddComponent<engine::AudioSource>();
};

TEST_F(AudioTest, OneShotsOverlapAndAreRecordedWithScaleAndTime) {
    engine::AudioClip click("click", 0.2f);
    engine::AudioClip boom("boom", 1.5f);
    source->PlayOneShot(&click, 0.5f);
    engine.RunFrame(0.1f);
    source->PlayOneShot(&boom);
    source->PlayOneShot(&click, 2.0f);
    const auto& played = source->OneShots();
    ASSERT_EQ(played.size(), 3u);
    EXPECT_EQ(played[0].clipName, "click");
    EXPECT_EQ(played[0].volumeScale, 0.5f);
    // Played before any frame has run, so it belongs to frame 0; the next two follow a 0.1 s frame
    // and belong to frame 1.
    EXPECT_EQ(played[0].frame, 0);
    EXPECT_EQ(played[1].clipName, "boom");
    EXPECT_EQ(played[1].volumeScale, 1.0f);
    EXPECT_FLOAT_EQ(played[1].time, 0.1f);
    EXPECT_EQ(played[1].frame, 1);
    EXPECT_EQ(played[2].clip.Get(), &click);
    EXPECT_EQ(played[2].volumeScale, 2.0f);
}

TEST_F(AudioTest, NullOrDestroyedClipPlaysNothingAndLogsAnError) {
    source->PlayOneShot(nullptr, 1.0f);
    engine::Ref<engine::AudioClip> gone;
    {
        engine::AudioClip temporary("temporary");
        gone = &temporary;
    }
    source->PlayOneShot(gone, 1.0f);
    EXPECT_TRUE(source->OneShots().empty());
    EXPECT_EQ(log.Count(engine::LogType::Error, "PlayOneShot was called with a null AudioClip."), 2);
}

TEST_F(AudioTest, ClipHandleOutlivesTheRecordSafely) {
    {
        engine::AudioClip shortLived("blip");
        source->PlayOneShot(&shortLived, 1.0f);
    }
    ASSERT_EQ(source->OneShots().size(), 1u);
    // The handle reads null once the clip is destroyed, while the name still reads "blip", so the
    // name does not depend on the clip.
    EXPECT_EQ(source->OneShots()[0].clip, nullptr);
    EXPECT_EQ(source->OneShots()[0].clipName, "blip");
    source->ClearOneShots();
    EXPECT_TRUE(source->OneShots().empty());
}

} // namespace
