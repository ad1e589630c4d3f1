#pragma once
// Bar-synchronised recorder of the patch host: records the stereo stream into a 16-second ring
// in whole bars, loops the last 1, 2 or 4 bars back, keeps a three-zoom overview for display and
// exports the recorded bars as a 24-bit WAV with the tempo. The patch's audio thread; the export
// runs on a thread the owner keeps apart from processing.

#include "dsp/base/Z5Effect.h"
#include "dsp/effects/patch-parts/SongTiming.h"

#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class AudioRecorder : public Z5Effect {
public:
    enum Parameter { kBars = 0, kMode, kCompensateVolume, kOverviewScrollMode };
    enum ModeStep { kRecord = 0, kPause = 1, kPlay = 2 };
    static constexpr int kNumParameters = 4;
    static constexpr int kFloatsPerSecondOfRate = 32; // 16 s of stereo
    static constexpr std::uint32_t kOverviewCounterId = 5;
    static constexpr std::uint32_t kOverviewId = 6;
    static constexpr std::uint32_t kProgressId = 7;
    static constexpr std::uint32_t kExportId = 8;
    static constexpr std::uint32_t kPointsId = 9;
    static constexpr int kDefaultPoints = 160;
    static constexpr int kMaxPoints = 320;
    static constexpr int kOverviews = 3;
    static constexpr int kOverviewEntries = 4 * kMaxPoints;
    static constexpr float kSilentCompensation = 0.05f;
    static constexpr float kMaxInverseCompensation = 100.0f;
    static constexpr int kExportBits = 24;

    struct OverviewEntry {
        std::int16_t min;
        std::int16_t max;
    };

    AudioRecorder(vqDSP_Parent* parent, vqStreamInfo* info);

    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    void* getData(std::uint32_t id, std::int64_t* size) override;
    bool prepare(vqStreamInfo* info) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void setParameter(int index, float value) override;

    static const vqParameterTypeString* typeBars();
    static const vqParameterTypeString* typeMode();
    static const vqParameterTypeString* typeScrollMode();

    std::int32_t getRingSize() const { return ringSize; }
    std::int32_t getWriteIndex() const { return writeIndex; }
    std::int32_t getPlayIndex() const { return playIndex; }
    std::int32_t getRecordAnchor() const { return recordAnchor; }
    int getBars() const { return bars; }
    int getPoints() const { return points; }
    bool isRecordingLatched() const { return !notRecordingLatched; }
    // Frames of the loop that playback starts now: the Bars setting, halved until it fits.
    std::int64_t loopFrames() const;

private:
    bool exportTo(const char* path);
    void refreshTiming();
    std::int32_t wrapRing(std::int64_t index) const;
    void clearOverviews(bool positionsToo);
    void emitPoint(double position);
    void writeEntry(int view, OverviewEntry entry);

    std::unique_ptr<float[]> ring;
    std::int32_t ringSize = 0;
    std::int32_t writeIndex = 0;
    std::int32_t playIndex = 0;
    int bars = 2;
    bool notRecording = false;
    bool notRecordingLatched = false;
    bool play = false;
    bool playLatched = false;
    bool continuousScroll = false;
    SongTiming timing;
    double samplesPerBar = 0.0;
    std::int32_t recordAnchor = 0;
    float compensation = 1.0f;
    float inverseCompensation = 1.0f;
    OverviewEntry overviews[kOverviews][kOverviewEntries] = {};
    std::int32_t overviewPosition[kOverviews] = {};
    std::int32_t changeCounter = 0;
    double overviewBarPhase = 0.0;
    float pointMin = 0.0f;
    float pointMax = 0.0f;
    double pointPhase = 0.0;
    double pointsPerSample = 0.0;
    int points = kDefaultPoints;
    float progressAnswer = -1.0f;
};

} // namespace Ysk::Z5M
