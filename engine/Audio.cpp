/*
 * Implements the clip constructor and PlayOneShot, which appends a record to the source's list.
 */
#include "engine/Audio.h"

#include "engine/Debug.h"
#include "engine/Fields.h"
#include "engine/Time.h"

namespace engine {

AudioClip::AudioClip(std::string name, float lengthSeconds) : length_(lengthSeconds) {
    SetName(std::move(name));
}

void AudioSource::DeclareFields(FieldList<AudioSource>& fields) {
    fields.Add("volume", &AudioSource::volume).Add("mute", &AudioSource::mute);
}

void AudioSource::PlayOneShot(const Ref<AudioClip>& clip, float volumeScale) {
    AudioClip* c = clip.Get();
    if (!c) {
        Debug::LogError("PlayOneShot was called with a null AudioClip.");
        return;
    }
    // The name is copied so the record stays readable after the clip is gone. The scale is stored
    // as passed, without volume or mute applied.
    oneShots_.push_back({c, c->GetName(), volumeScale, Time::time(), Time::frameCount()});
}

} // namespace engine
