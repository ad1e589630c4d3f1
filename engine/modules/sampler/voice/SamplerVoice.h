#pragma once
// One region of one note: its data source, its pitch, gains, choke group and fade-out.
// Created with the module's pool on the UI thread; start, render and stop run on the
// audio thread and never allocate or lock.

#include "engine/modules/sampler/streaming/SamplePreloader.h"

#include <cstdint>
#include <memory>

namespace Vor {

class InMemorySampleData;
class SampleDataSource;
class SamplerVoiceHost;
class SamplerVoiceOwner;

class SamplerVoice {
public:
    // Fade taken off per output frame once choked: silent within ten frames.
    static constexpr float kChokeStep = 0.1f;

    explicit SamplerVoice(SamplerVoiceHost* host);
    virtual ~SamplerVoice();
    SamplerVoice(const SamplerVoice&) = delete;
    SamplerVoice& operator=(const SamplerVoice&) = delete;

    // Ends the note. True once the voice has left its owner (back in the pool or
    // retiring); false asks the owner to try again after the next block.
    virtual bool stop(bool force);
    virtual void start(SamplerVoiceOwner* owner, float note);
    // Adds into outputs[0 … 1] from `offset` on; false once the voice has ended.
    virtual bool render(float* const outputs[2], int offset, int frames) = 0;
    // True while a thread other than the audio thread may still use this voice.
    virtual bool isBusy() const { return false; }

    void updatePitch(float note);
    void setRootNote(float note) { rootNote = note; }
    void setGains(float left, float right);
    void choke() { fadeStep = kChokeStep; }
    float stepFade();
    // Adds the input pair faded; false once the fade has ended (nothing added from there).
    bool mixWithFade(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int frames);
    bool isFading() const { return fadeStep != 0.0f; }
    bool isFinished() const { return finished; }

    SampleDataSource* getDataSource() const { return dataSource; }
    SamplerVoiceOwner* getOwner() const { return owner; }
    void setChokeGroup(std::int32_t group) { chokeGroup = group; }
    std::int32_t getChokeGroup() const { return chokeGroup; }
    float getRootNote() const { return rootNote; }
    double getIncrement() const { return increment; }
    double getRateRatio() const { return rateRatio; }
    float getGainLeft() const { return gainLeft; }
    float getGainRight() const { return gainRight; }
    float getFadeGain() const { return fadeGain; }

    // Retiring list: hands parked references to the release queues; true when none is left.
    bool handOverParked();
    bool hasParked() const { return parkedSample != nullptr || parkedHead != nullptr; }
    // UI thread only: drops parked references here.
    void dropParked()
    {
        parkedSample.reset();
        parkedHead.reset();
    }

protected:
    // The sample-start offset in frames for the owner's current value.
    std::uint64_t startOffsetFrames() const;
    // Queues the reference for release, or keeps it until the retiring list hands it over.
    void park(std::shared_ptr<InMemorySampleData> sample);
    void park(SamplePreloader::Ptr head);
    // Back to the pool, or onto the retiring list while references or commands wait.
    void leave();

    SamplerVoiceHost* host;
    SamplerVoiceOwner* owner = nullptr;
    SampleDataSource* dataSource = nullptr;
    float rootNote = 0.0f;
    double position = 0.0;
    double increment = 0.0;
    double rateRatio = 0.0;
    double inverseRootFrequency = 0.0;
    float gainLeft = 1.0f;
    float gainRight = 1.0f;
    std::int32_t chokeGroup = 0;
    bool finished = false;
    float fadeGain = 1.0f;
    float fadeStep = 0.0f;

private:
    float notePitchFrequency(float note) const;

    std::shared_ptr<InMemorySampleData> parkedSample;
    SamplePreloader::Ptr parkedHead;
};

} // namespace Vor
