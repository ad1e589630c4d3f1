/*
 * Records stereo input into an interleaved float ring and plays its last bars back in a loop,
 * while building min/max overviews at three zooms. setParameter stores the requested mode, and
 * process compares it with a latched copy, so a stop can be delayed to the bar line. Recorded
 * frames feed both the ring and a running point, which emitPoint turns into overview entries.
 * getData hands out pointers to these results, and exportTo copies a stretch of the ring into a
 * WAV file. prepare sizes the ring; ring indices count floats, so they stay even and move by 2 per
 * frame.
 */
#include "dsp/effects/patch-parts/AudioRecorder.h"

#include "dsp/base/files/WavStreamWriter.h"
#include "dsp/base/parameters/vqParameterRow.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>
#include <new>
#include <vector>

namespace Ysk::Z5M {

namespace AudioRecorderHelpers {

constexpr int kRecorderFlags = 3;
constexpr float kGainScale = 4.0f; // 4 v²: unity at 0.5
constexpr float kEntryScale = 32767.0f;
constexpr std::int16_t kEntryTop = 0x7FFF;
constexpr std::int16_t kEntryBottom = -0x7FFF; // 0x8001
constexpr int kCompressionRounds = 3;
constexpr int kMaxHalvings = 64;

const vqParameterInfo* parameterInfoTable()
{
    using R = AudioRecorder;
    static const auto table = parameterTable<R::kNumParameters>({
        param("Bars").type(R::typeBars()).byDefault(0.5f).flags(kRecorderFlags),
        param("Mode").type(R::typeMode()).flags(kRecorderFlags),
        param("CompensateVolume").named("internal use only!").type(Z5Effect::typeLevelBoost()).byDefault(0.5f).flags(kRecorderFlags),
        param("OverviewScrollMode").named("Scroll Mode").type(R::typeScrollMode()).flags(kRecorderFlags),
    });
    return table.data();
}

// Each round maps y to 1 - (1 - y)², so three give 1 - (1 - y)^8 and lift quiet signals into view:
// 0.1 becomes about 0.57 and is stored as 18661. pointMax starts at 0, so y is not negative;
// values above 1 are caught first, since the curve would fold back down.
std::int16_t compressedMax(float y)
{
    if (y > 1.0f)
        return kEntryTop;
    for (int i = 0; i < kCompressionRounds; ++i)
        y = (2.0f - y) * y;
    return static_cast<std::int16_t>(std::clamp(y, -1.0f, 1.0f) * kEntryScale);
}

// Mirror of compressedMax with (1 + z)² - 1, so -0.1 gives about -0.57. The bottom is -32767
// rather than -32768, which keeps both sides symmetric.
std::int16_t compressedMin(float z)
{
    if (z < -1.0f)
        return kEntryBottom;
    for (int i = 0; i < kCompressionRounds; ++i)
        z = (z + 2.0f) * z;
    return static_cast<std::int16_t>(std::clamp(z, -1.0f, 1.0f) * kEntryScale);
}

} // namespace AudioRecorderHelpers

const vqParameterTypeString* AudioRecorder::typeBars()
{
    static const vqParameterTypeString type("1 Bar|2 Bars|4 Bars", -1);
    return &type;
}

const vqParameterTypeString* AudioRecorder::typeMode()
{
    static const vqParameterTypeString type("Record|Pause|Play", -1);
    return &type;
}

const vqParameterTypeString* AudioRecorder::typeScrollMode()
{
    static const vqParameterTypeString type("Per Bar|Continuous", -1);
    return &type;
}

AudioRecorder::AudioRecorder(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    timing.reset(getRateOrDefault());
    declareParameters(AudioRecorderHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

// The remainder keeps the sign of index, hence the correction: in a ring of 32 floats, -2 wraps to
// 30. Even indices stay even, as the ring size is a multiple of 32.
std::int32_t AudioRecorder::wrapRing(std::int64_t index) const
{
    if (ringSize <= 0)
        return 0;
    std::int64_t wrapped = index % ringSize;
    if (wrapped < 0)
        wrapped += ringSize;
    return static_cast<std::int32_t>(wrapped);
}

void AudioRecorder::refreshTiming()
{
    timing.read(streamInfo);
    samplesPerBar = timing.beatsPerBar * timing.samplesPerBeat;
    pointsPerSample = points / samplesPerBar;
}

void AudioRecorder::clearOverviews(bool positionsToo)
{
    for (auto& view : overviews)
        std::fill(std::begin(view), std::end(view), OverviewEntry { 0, 0 });
    if (positionsToo)
        std::fill(std::begin(overviewPosition), std::end(overviewPosition), 0);
}

void AudioRecorder::setParameter(int index, float value)
{
    Z5Effect::setParameter(index, value);
    const float v = value;
    switch (index) {
    case kBars:
        bars = 1 << std::clamp(typeBars()->toStep(v), 0, 2);
        ++changeCounter;
        break;
    case kMode: {
        const int step = typeMode()->toStep(v);
        // Going back to Record clears the old material, while writeIndex and the overview
        // positions carry on from where they were. The test on notRecording keeps a repeated
        // Record from wiping a take in progress.
        if (step == kRecord && notRecording) {
            // The ring was sized by prepare: clearing it allocates nothing.
            clearOverviews(false);
            if (ring != nullptr)
                std::memset(ring.get(), 0, sizeof(float) * static_cast<std::size_t>(ringSize));
        }
        notRecording = step != kRecord;
        play = step == kPlay;
        break;
    }
    case kCompensateVolume:
        // Recording multiplies by the inverse and playback by the gain itself, so the two cancel
        // while the parameter stays put. At v = 0.05 the gain is 0.01 and its inverse 100, so the
        // cap takes over without a jump; it also avoids dividing by 0.
        compensation = AudioRecorderHelpers::kGainScale * v * v;
        inverseCompensation = v <= kSilentCompensation ? kMaxInverseCompensation : 1.0f / compensation;
        break;
    case kOverviewScrollMode:
        continuousScroll = v >= 0.5f;
        break;
    default:
        break;
    }
}

bool AudioRecorder::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    const auto size = static_cast<std::int32_t>(std::max(1.0f, std::trunc(rate))) * kFloatsPerSecondOfRate;
    if (size != ringSize || ring == nullptr) {
        ring.reset();
        ring.reset(new float[static_cast<std::size_t>(size)]);
        ringSize = size;
    }
    std::memset(ring.get(), 0, sizeof(float) * static_cast<std::size_t>(ringSize));
    writeIndex = playIndex = recordAnchor = 0;
    clearOverviews(true);
    overviewBarPhase = 0.0;
    pointMin = pointMax = 0.0f;
    pointPhase = 0.0;
    timing.reset(rate);
    refreshTiming();
    applyStoredValues(numVisible);
    // Latching after the stored values are applied lets the first block start in the stored mode
    // without a transition.
    notRecordingLatched = notRecording;
    playLatched = play;
    prepared = true;
    return true;
}

void AudioRecorder::tempoChanged(std::uint32_t changes, double positionJump)
{
    refreshTiming();
}

// 2 * n is the loop's size in floats. At 48 kHz and 30 beats per minute, four bars of 4 beats take
// 1536000 frames, or 3072000 floats, twice the ring, so one halving leaves two bars. The cap at
// 1e15 keeps the conversion to an integer in range.
std::int64_t AudioRecorder::loopFrames() const
{
    std::int64_t n = static_cast<std::int64_t>(std::min(samplesPerBar, 1e15)) * bars;
    for (int i = 0; i < AudioRecorderHelpers::kMaxHalvings && 2 * n > ringSize; ++i)
        n /= 2;
    return std::max<std::int64_t>(n, 1);
}

// An overview is a ring of 2n entries kept twice in a row, so n consecutive entries can be read
// from any start below 2n without wrapping. With n = 160 and p = 200, the entry goes to 200 and
// 520 and the blanks to 360 and 40.
void AudioRecorder::writeEntry(int view, OverviewEntry entry)
{
    const std::int32_t n = points;
    const std::int32_t p = overviewPosition[view];
    OverviewEntry* entries = overviews[view];
    entries[p] = entry;
    entries[p + 2 * n] = entry;
    // A blank gap ahead of the write position.
    entries[(p + n) % (4 * n)] = OverviewEntry { 0, 0 };
    entries[(p + 3 * n) % (4 * n)] = OverviewEntry { 0, 0 };
    overviewPosition[view] = (p + 1) % (2 * n);
}

void AudioRecorder::emitPoint(double position)
{
    using namespace AudioRecorderHelpers;
    const std::int32_t n = points;
    const int shown = bars == 1 ? 0 : bars == 2 ? 1 : 2;
    bool advanced = false;
    // Taken before writeEntry moves the position on, so p still names the entry just written. On
    // odd p it is merged with its neighbour into view 1, and on odd q likewise into view 2, which
    // therefore receives one entry for four points.
    const std::int32_t p = overviewPosition[0];
    writeEntry(0, OverviewEntry { compressedMin(pointMin), compressedMax(pointMax) });
    advanced = shown == 0;
    if ((p & 1) != 0) {
        const OverviewEntry& a = overviews[0][p];
        const OverviewEntry& b = overviews[0][(p + 2 * n - 1) % (2 * n)];
        const std::int32_t q = overviewPosition[1];
        writeEntry(1, OverviewEntry { std::min(a.min, b.min), std::max(a.max, b.max) });
        advanced = advanced || shown == 1;
        if ((q & 1) != 0) {
            const OverviewEntry& c = overviews[1][q];
            const OverviewEntry& d = overviews[1][(q + 2 * n - 1) % (2 * n)];
            writeEntry(2, OverviewEntry { std::min(c.min, d.min), std::max(c.max, d.max) });
            advanced = advanced || shown == 2;
        }
    }
    pointMin = pointMax = 0.0f;
    // New entries in views that are not shown leave the counter alone, so a reader polling it need
    // not fetch unchanged data.
    if (advanced) {
        ++changeCounter;
        const double into = std::fmod(position - timing.barStart, timing.beatsPerBar);
        overviewBarPhase = into < 0.0 ? into + timing.beatsPerBar : into;
    }
}

void AudioRecorder::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (in == nullptr || out == nullptr || numFrames <= 0)
        return;
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    refreshTiming();
    const bool inputSilent = flags != nullptr && (*flags & ProcessFlags::kInputSilent) != 0;
    const double spb = timing.samplesPerBeat;
    const double barPosition = timing.barPosition();
    // k is the number of frames at the front of the block that get recorded; playback may take
    // over in the rest.
    std::int64_t k = 0;
    if (!notRecordingLatched) {
        recordAnchor = wrapRing(writeIndex - 2 * static_cast<std::int64_t>(barPosition * spb));
        k = numFrames;
    }
    if (notRecording != notRecordingLatched) {
        notRecordingLatched = notRecording;
        if (!notRecording) {
            k = numFrames;
        } else {
            // Recording runs on to the next bar line.
            const auto t = static_cast<std::int64_t>((timing.beatsPerBar - barPosition) * spb);
            // Below 1 the bar line is reached or already passed, and the write position moves back
            // so that the take ends on it.
            if (t < 1) {
                writeIndex = wrapRing(writeIndex + 2 * t);
                k = 0;
            } else if (t > numFrames) {
                // The bar line lies beyond this block, so the latch is reopened and the wait goes
                // on in the next one.
                notRecordingLatched = false;
                k = numFrames;
            } else {
                k = t;
            }
        }
    } else if (notRecordingLatched) {
        k = 0;
    }
    // Silent input while nothing plays back: the outputs are left silent and say so.
    const bool quiet = inputSilent && !play && !playLatched;
    float* ringData = ring.get();
    bool played = false;
    for (std::int64_t j = 0; j < numFrames; ++j) {
        const std::int64_t i = offset + j;
        const float left = in[0][i];
        const float right = in[1][i];
        if (!quiet) {
            out[0][i] = left;
            out[1][i] = right;
        }
        if (k > 0) {
            --k;
            const float scaledLeft = left * inverseCompensation;
            const float scaledRight = right * inverseCompensation;
            ringData[writeIndex] = scaledLeft;
            ringData[writeIndex + 1] = scaledRight;
            writeIndex = wrapRing(writeIndex + 2);
            playLatched = false;
            const float mean = 0.5f * (scaledLeft + scaledRight);
            pointMax = std::max(pointMax, mean);
            pointMin = std::min(pointMin, mean);
            pointPhase += pointsPerSample;
            if (pointPhase >= 1.0) {
                // The fraction beyond 1 is kept, so points do not drift when their spacing is not
                // a whole number of frames.
                pointPhase -= 1.0;
                emitPoint(timing.position + static_cast<double>(j) * timing.beatsPerSample);
            }
            continue;
        }
        pointMin = pointMax = 0.0f;
        pointPhase = 0.0;
        // playLatched stays set here, so Play after Pause resumes at playIndex instead of at the
        // loop start.
        if (!play)
            continue;
        // Nothing is recorded during playback, so writeIndex marks the end of the loop. A changed
        // Bars value takes effect at this wrap, not in mid-loop.
        if (!playLatched || playIndex == writeIndex)
            playIndex = wrapRing(writeIndex - 2 * loopFrames());
        out[0][i] = compensation * ringData[playIndex];
        out[1][i] = compensation * ringData[playIndex + 1];
        playIndex = wrapRing(playIndex + 2);
        playLatched = play;
        played = true;
    }
    if (flags == nullptr)
        return;
    if (quiet)
        *flags |= ProcessFlags::kOutputSilent;
    else if (!inputSilent || played)
        *flags &= ~ProcessFlags::kOutputSilent;
}

void* AudioRecorder::getData(std::uint32_t id, std::int64_t* size)
{
    void* answer = nullptr;
    std::int64_t bytes = 0;
    switch (id) {
    case kOverviewCounterId:
        answer = &changeCounter;
        bytes = sizeof changeCounter;
        break;
    case kOverviewId: {
        const int view = bars == 1 ? 0 : bars == 2 ? 1 : 2;
        const std::int32_t n = points;
        const std::int32_t p = overviewPosition[view];
        // The window ends on the newest entry: with n = 160 it begins at 40 for p = 200, and at
        // 260 for p = 100, running on into the second copy.
        std::int64_t start = p < n ? p + n : p - n;
        if (!continuousScroll && !notRecording) {
            const double bpb = timing.beatsPerBar;
            // Per Bar mode moves the window ahead into the blank gap, so the current bar fills up
            // in place. One beat into a 4-beat bar with one bar shown, 160 points shift by 120,
            // which leaves 40 recorded entries and 120 blanks.
            start += static_cast<std::int64_t>(n * ((bpb - overviewBarPhase) / bpb) / bars);
        }
        start %= 2 * n;
        answer = &overviews[view][start];
        bytes = static_cast<std::int64_t>(n) * static_cast<std::int64_t>(sizeof(OverviewEntry));
        break;
    }
    case kProgressId:
        progressAnswer = -1.0f;
        if (play && playLatched && samplesPerBar > 0.0) {
            // behind counts the floats still to play: two bars of 96000 frames make 384000, so
            // 96000 left gives 0.75. Outside playback the answer is -1.
            const std::int32_t behind = wrapRing(static_cast<std::int64_t>(writeIndex) - playIndex);
            progressAnswer = static_cast<float>(1.0 - behind / (2.0 * samplesPerBar * bars));
        }
        answer = &progressAnswer;
        bytes = sizeof progressAnswer;
        break;
    default:
        break;
    }
    if (size != nullptr)
        *size = bytes;
    return answer;
}

bool AudioRecorder::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id == kPointsId) {
        std::int32_t n = 0;
        if (data == nullptr || size != static_cast<std::int64_t>(sizeof n))
            return false;
        std::memcpy(&n, data, sizeof n);
        if (n < 1 || n > kMaxPoints)
            return false;
        // The overviews and their positions were laid out for the old count.
        points = n;
        clearOverviews(true);
        pointsPerSample = samplesPerBar > 0.0 ? points / samplesPerBar : 0.0;
        ++changeCounter;
        return true;
    }
    if (id == kExportId) {
        const auto* path = static_cast<const char*>(data);
        if (path == nullptr || size <= 0 || std::memchr(path, '\0', static_cast<std::size_t>(size)) == nullptr)
            return false;
        return exportTo(path);
    }
    return false;
}

bool AudioRecorder::exportTo(const char* path)
{
    if (!prepared || ring == nullptr)
        return false;
    std::int64_t n = static_cast<std::int64_t>(std::min(samplesPerBar, 1e15) * bars);
    double d = bars;
    for (int i = 0; i < AudioRecorderHelpers::kMaxHalvings && 2 * n > ringSize; ++i) {
        d *= 0.5;
        n = static_cast<std::int64_t>(samplesPerBar * d);
    }
    if (n < 1)
        return false;
    // Up to the last bar line while recording or while a stop still waits for it.
    const bool recording = !notRecordingLatched || notRecording != notRecordingLatched;
    const std::int32_t end = recording ? recordAnchor : writeIndex;
    const std::int32_t start = wrapRing(static_cast<std::int64_t>(end) - 2 * n);
    std::vector<float> stretch;
    try {
        stretch.resize(static_cast<std::size_t>(2 * n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The stretch may run over the end of the ring: from 1500000 in a ring of 1536000, 384000
    // floats split into 36000 and 348000.
    const std::int64_t first = std::min<std::int64_t>(2 * n, ringSize - start);
    std::memcpy(stretch.data(), ring.get() + start, sizeof(float) * static_cast<std::size_t>(first));
    if (first < 2 * n)
        std::memcpy(stretch.data() + first, ring.get(), sizeof(float) * static_cast<std::size_t>(2 * n - first));
    double tempo = streamInfo != nullptr ? streamInfo->tempo : 0.0;
    if (!(std::isfinite(tempo) && tempo > 0.0))
        tempo = vqStreamInfo::kSecondsPerMinute * getRateOrDefault() / timing.samplesPerBeat;
    WavStreamWriter writer;
    bool written = writer.open(path, static_cast<int>(getRateOrDefault()), kExportBits, 2);
    // Samples go out as stored, with inverseCompensation still applied. After a failed step the
    // later writes are skipped, but the file is closed either way, and a failed close fails the
    // export.
    written = written && writer.writeFloatAs24(stretch.data(), static_cast<int>(2 * n));
    written = written && writer.writeAcid(static_cast<float>(tempo));
    const bool closed = writer.close();
    return written && closed;
}

} // namespace Ysk::Z5M
