// Audio clips and the audio source that plays them.
//
// There is no mixer: a source records every one-shot it plays, so that tests and tools can read
// what played, when and at which volume scale. One-shots overlap; a new one never stops an earlier
// one.
//
//   auto* source = object->AddComponent<engine::AudioSource>();
//   source->PlayOneShot(&clip, 0.5f);
//   source->OneShots().back().volumeScale;  // 0.5
#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"

namespace engine {

// A sound asset. Owned by whoever made it (a bundle, a test); handles to it answer null once it is
// gone.
class AudioClip : public Object {
    ENGINE_OBJECT(AudioClip, "Engine.AudioClip", Object)
public:
    explicit AudioClip(std::string name = "", float lengthSeconds = 0.0f);
    float length() const { return length_; }

private:
    float length_;
};

class AudioSource : public Component {
    ENGINE_OBJECT(AudioSource, "Engine.AudioSource", Component)
public:
    static void DeclareFields(FieldList<AudioSource>& fields);

    // One play of a clip as the source recorded it.
    struct OneShot {
        Ref<AudioClip> clip;
        std::string clipName;
        float volumeScale = 1.0f;
        float time = 0.0f; // game time when it started
        int frame = 0;
    };

    float volume = 1.0f;
    bool mute = false;

    // Plays `clip` once at `volumeScale` times the source's volume, over whatever already plays.
    // A null clip plays nothing and is logged at error level.
    void PlayOneShot(const Ref<AudioClip>& clip, float volumeScale = 1.0f);

    // Every one-shot played by this source, oldest first.
    const std::vector<OneShot>& OneShots() const { return oneShots_; }
    void ClearOneShots() { oneShots_.clear(); }

private:
    std::vector<OneShot> oneShots_;
};

} // namespace engine
