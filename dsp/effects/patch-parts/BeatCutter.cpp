/*
 * Cuts the incoming stereo signal into beat-aligned slices and replays them repeated, reordered,
 * gated, panned, scratched or frozen. process writes a piece of input into a ring, then renders
 * two players that add into the output, and calls boundary where nextBoundary falls inside the
 * piece. boundary draws the slice's treatment by chance, weighted by the pattern, hands it to
 * startPlayer and schedules the next boundary; the former player fades out while the new one fades
 * in. The ring is filled from high indices to low, so a larger index means an older frame, apart
 * from the wrap.
 */
#include "dsp/effects/patch-parts/BeatCutter.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>

namespace Ysk::Z5M {

namespace BeatCutterHelpers {

constexpr std::uint32_t kButtonHint = fourCharCode("butn");
constexpr int kListFlags = 2;
constexpr float kUngatedGateTime = 0.995f;
constexpr float kCentre = 0.5f;
constexpr float kOffCentre = 0.49f;
constexpr float kAutoPanScale = 0.5f;
// Makes the pan law unity at the centre: at pan 0.5 both sides get 0.75 times 1.3333. Fully to one
// side, that channel gets 1.3333 and the other 0.
constexpr float kPanGain = 1.3333f;
constexpr float kRandomDigits = 10000.0f;
constexpr int kReorderMask = 7;
constexpr double kBoundaryRounding = 0.1;
constexpr double kMinimumSliceBeats = 0.05;
constexpr float kSecondsPerMs = 0.001f;
constexpr float kLoopSmoothingSeconds = 0.02f; // loops shorter than this ease the high-pass jump
constexpr float kFreezeGainBase = 0.5f;
constexpr float kFreezeGainPerMs = 0.006f;
constexpr float kOctaveLog = 0.693f;
constexpr float kMaxFreezeSpeed = 4.0f;
constexpr float kOctaveDownSpeed = 0.5f;
constexpr float kOctaveUpSpeed = 2.0f;
// Speed lost over a slice by scratch types 1 to 6.
constexpr float kScratchSpeedDrop[BeatCutter::kScratchTypes] = { 0.4f, 1.1f, 1.52f, 1.3f, 2.8f, 1.3f };
constexpr int kFirstDoubledScratch = 3;
constexpr int kQuadrupledScratch = 5;
// Slices per bar and slice length in beats by Speed.
constexpr std::int32_t kSliceCounts[4] = { 16, 16, 12, 12 };
constexpr double kSliceBeats[4] = { 0.5, 0.25, 2.0 / 3.0, 1.0 / 3.0 };
// Largest player length in frames, so that lengths of very slow tempi stay integers.
constexpr float kMaxPlayerLength = 1.0e9f;

const vqParameterInfo* parameterInfoTable()
{
    using B = BeatCutter;
    static const auto table = parameterTable<B::kNumParameters>({
        param("Speed").type(B::typeSpeed()).byDefault(0.33f).flags(kListFlags),
        param("Repeat").named("Repeat Probability").type(B::typeProbability()),
        param("RepeatNow").named("Repeat").type(Z5Effect::typeOnOff()).hint(kButtonHint),
        param("Reorder").named("Re-order Probability").type(B::typeProbability()),
        param("ReorderNow").named("Re-order").type(Z5Effect::typeOnOff()).hint(kButtonHint),
        param("Gate").named("Gate Probability").type(B::typeProbability()),
        param("GateNow").named("Gate").type(Z5Effect::typeOnOff()).hint(kButtonHint),
        param("GateTime").named("Gate Time").type(Z5Effect::typePercent()).byDefault(0.33f),
        param("AutoPan").named("Auto Pan").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Scratch").named("Scratch Probability").type(B::typeProbability()),
        param("ScratchNow").named("Scratch").type(Z5Effect::typeOnOff()).hint(kButtonHint),
        param("ScratchType").named("Scratch Type").type(B::typeScratchType()).byDefault(0.75f).flags(kListFlags),
        param("Freeze").named("Freeze Probability").type(B::typeProbability()),
        param("FreezeNow").named("Freeze").type(Z5Effect::typeOnOff()).hint(kButtonHint),
        param("Rate").type(B::typeRate()).byDefault(0.5f),
        param("RandomRate").named("Random Rate").type(Z5Effect::typePercent()),
        param("Sweep").type(B::typeSweep()).byDefault(0.5f),
        param("RandomSweep").named("Random Sweep").type(Z5Effect::typePercent()),
        // Hidden and typeless: setting it only stores the value.
        textParam("Steps"),
    });
    return table.data();
}

// Works in double because j is a slice number counted from the grid and may be negative: -3 of 16
// gives 13. The clamp keeps a remainder that rounds up from becoming count.
std::int32_t positiveModulo(double j, std::int32_t count)
{
    const double m = std::fmod(j, static_cast<double>(count));
    const auto index = static_cast<std::int32_t>(m < 0.0 ? m + count : m);
    return std::clamp<std::int32_t>(index, 0, count - 1);
}

} // namespace BeatCutterHelpers

const vqParameterTypeString* BeatCutter::typeSpeed()
{
    static const vqParameterTypeString type("1/8 note|1/16 note|1/8 triplet|1/16 triplet", -1);
    return &type;
}

const vqParameterTypeSquared* BeatCutter::typeProbability()
{
    static const vqParameterTypeSquared type("%", "%.0f", 0.0f, 100.0f);
    return &type;
}

const vqParameterTypeString* BeatCutter::typeScratchType()
{
    static const vqParameterTypeString type("1|2|3|4|5|6|Random|Oct Up|Oct Down", -1);
    return &type;
}

const vqParameterTypeFloat* BeatCutter::typeRate()
{
    static const vqParameterTypeFloat type("ms", "%.1f", 68.0f, 2.0f);
    return &type;
}

const vqParameterTypeFloat* BeatCutter::typeSweep()
{
    static const vqParameterTypeFloat type("semi", "%+.2f", -12.0f, 12.0f);
    return &type;
}

BeatCutter::BeatCutter(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    std::fill(std::begin(pattern), std::end(pattern), static_cast<std::uint8_t>(kFullWeight));
    timing.reset(getRateOrDefault());
    declareParameters(BeatCutterHelpers::parameterInfoTable(), kNumVisible, kNumParameters);
}

bool BeatCutter::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id != kPatternId || data == nullptr || size != kPatternSteps)
        return false;
    std::memcpy(pattern, data, kPatternSteps);
    return true;
}

void* BeatCutter::getData(std::uint32_t id, std::int64_t* size)
{
    void* answer = nullptr;
    std::int64_t bytes = 0;
    if (id == kPatternId) {
        answer = pattern;
        bytes = kPatternSteps;
    } else if (id == kDisplayedStepId) {
        answer = &displayedStep;
        bytes = sizeof displayedStep;
    }
    if (size != nullptr)
        *size = bytes;
    return answer;
}

void BeatCutter::setParameter(int index, float value)
{
    using namespace BeatCutterHelpers;
    Z5Effect::setParameter(index, value);
    const float v = value;
    switch (index) {
    case kSpeed: {
        const int step = std::clamp(typeSpeed()->toStep(v), 0, 3);
        sliceCount = kSliceCounts[step];
        sliceBeats = kSliceBeats[step];
        // A lower count must pull the index back at once, because boundary looks up the pattern
        // with it before computing a new one: 14 of 16 becomes 2 of 12.
        sliceIndex %= sliceCount;
        break;
    }
    case kRepeat: repeatProbability = v * v; break;
    case kRepeatNow: repeatNow = v >= 0.5f; break;
    case kReorder: reorderProbability = v * v; break;
    case kReorderNow: reorderNow = v >= 0.5f; break;
    case kGate: gateProbability = v * v; break;
    case kGateNow: gateNow = v >= 0.5f; break;
    case kGateTime: gateTime = v; break;
    case kAutoPan: autoPanStep = kAutoPanScale * v * v; break;
    case kScratch: scratchProbability = v * v; break;
    case kScratchNow: scratchNow = v >= 0.5f; break;
    case kScratchType: scratchType = std::clamp(typeScratchType()->toStep(v), 0, kScratchOctaveDown); break;
    case kFreeze: freezeProbability = v * v; break;
    case kFreezeNow: freezeNow = v >= 0.5f; break;
    // Held in frames, so a new sample rate needs the stored value applied again, as prepare does.
    case kRate: freezeLoopLength = typeRate()->toPlain(v) * kSecondsPerMs * getRateOrDefault(); break;
    case kRandomRate: randomRate = v; break;
    case kSweep: sweep = 2.0f * v - 1.0f; break;
    case kRandomSweep: randomSweep = v * v; break;
    default: break;
    }
}

bool BeatCutter::prepare(vqStreamInfo* info)
{
    using namespace BeatCutterHelpers;
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    timing.reset(rate);
    timing.read(streamInfo);
    groove.setLengthInBeats(timing.beatsPerBar);
    historyCount = 0;
    historyHead = 0;
    const std::int32_t block = streamInfo != nullptr ? std::max(streamInfo->blockSize, 1) : vqStreamInfo::kDefaultBlockSize;
    // The extra block gives process room to write a piece before rendering it, without cutting
    // into the kRingSeconds of past audio.
    const std::int32_t frames = static_cast<std::int32_t>(kRingSeconds * rate) + block;
    ringSize = 2 * frames;
    ring.resize(ringSize, 2);
    writeIndex = now = ringSize - 1;
    ms = std::max(1.0f, std::floor(kSecondsPerMs * rate));
    inverseMs = 1.0f / ms;
    for (SlicePlayer& player : players) {
        player = SlicePlayer();
        player.levelStep = inverseMs;
        player.highpassCoefficient = kHighpassHz / rate;
        player.readIndex = player.loopStart = ringSize - 2;
    }
    displayedStep = 0;
    sliceIndex = 0;
    activePlayer = 0;
    // Lies before the end of a first block that starts at position 0 or later, so a slice starts
    // at once.
    nextBoundary = -1.0;
    panPosition = kCentre;
    repeatCounter = 0;
    applyStoredValues(numTotal);
    prepared = true;
    return true;
}

void BeatCutter::tempoChanged(std::uint32_t changes, double positionJump)
{
    timing.read(streamInfo);
    if ((changes & TransportChange::kBarLength) != 0)
        groove.setLengthInBeats(timing.beatsPerBar);
    // A start or a jump of the song puts the boundary at the current position. After a jump back
    // the old one could lie far ahead, and the running slice would go on until then.
    if ((changes & (TransportChange::kStarted | TransportChange::kPositionMoved)) != 0)
        nextBoundary = timing.position;
}

void BeatCutter::idle()
{
    Z5Effect::idle();
    if (--idleCountdown > 0)
        return;
    idleCountdown = kIdleCallsPerGroove;
    groove.offerFrom(parent, kGrooveId);
}

std::int32_t BeatCutter::wrapRing(std::int64_t index) const
{
    std::int64_t wrapped = index % ringSize;
    if (wrapped < 0)
        wrapped += ringSize;
    return static_cast<std::int32_t>(wrapped);
}

// Shifts the grid one millisecond early, the length of a player's fade-in, so a slice without
// groove offset reaches full level on the grid line.
double BeatCutter::gridReference() const
{
    return timing.barStart - static_cast<double>(ms) * timing.beatsPerSample;
}

int BeatCutter::sliceOf(double position) const
{
    using namespace BeatCutterHelpers;
    return positiveModulo(std::floor((position + sliceBeats - gridReference()) / sliceBeats + kBoundaryRounding),
                          sliceCount);
}

void BeatCutter::writeFrame(float left, float right)
{
    float* data = ring.data.get();
    data[writeIndex] = left;
    data[writeIndex - 1] = right;
    // The frame at the bottom is repeated just past the top, so that readFrame can interpolate at
    // ringSize - 2 without wrapping. This uses the 2 extra floats that prepare requests.
    if (writeIndex == 1) {
        data[ringSize] = right;
        data[ringSize + 1] = left;
    }
    writeIndex -= 2;
    if (writeIndex < 0)
        writeIndex += ringSize;
}

// fraction leans toward the older frame, which lies 2 floats higher: 0 gives the frame at
// readIndex, and 0.25 takes a quarter from the one before it in time.
void BeatCutter::readFrame(const SlicePlayer& player, float& left, float& right) const
{
    const float* data = ring.data.get() + player.readIndex;
    const float f = player.fraction;
    left = data[1] + (data[3] - data[1]) * f;
    right = data[0] + (data[2] - data[0]) * f;
}

void BeatCutter::startPlayer(SlicePlayer& player, std::int32_t length, std::int32_t back, int mode, float pan)
{
    using namespace BeatCutterHelpers;
    const float rate = getRateOrDefault();
    const auto minimumLoop = std::max<std::int32_t>(1, static_cast<std::int32_t>(kSecondsPerMs * rate));
    player.remaining = length;
    // back counts frames into the past. The -1 turns the odd write index into the even index of
    // the same frame.
    player.loopStart = player.readIndex = wrapRing(static_cast<std::int64_t>(now) + 2 * static_cast<std::int64_t>(back) - 1);
    player.level = 0.0f;
    player.fraction = 0.0f;
    float g = 1.0f;
    if (mode == kModeFreeze) {
        player.rateFactor = 1.0f + randomBipolar() * randomRate;
        const std::int32_t loop = std::max(static_cast<std::int32_t>(player.rateFactor * freezeLoopLength), minimumLoop);
        player.loopCountdown = loop;
        g = kFreezeGainBase + kFreezeGainPerMs * static_cast<float>(loop) / (kSecondsPerMs * rate);
        // amount is the sweep in octaves, blended toward a random one by randomSweep. It is spread
        // over the repeats: a length of 6000 with loops of 1000 has 5 restarts, so for one octave
        // up each multiplies the speed by about 1.149, and five make 2.
        const float amount = sweep + (randomBipolar() - sweep) * randomSweep;
        // A slice no longer than its loop never repeats it, so its speed never changes.
        player.speedFactorPerLoop =
            length > loop ? std::exp(amount * (static_cast<float>(loop) / static_cast<float>(length - loop)) * kOctaveLog)
                          : 1.0f;
        player.speed = 1.0f;
        player.speedChange = 0.0f;
    } else {
        player.loopCountdown = 0;
        player.speedFactorPerLoop = 1.0f;
        player.speed = mode == kModeOctaveDown ? kOctaveDownSpeed : mode == kModeOctaveUp ? kOctaveUpSpeed : 1.0f;
        // The speed falls in a straight line from 1 to 1 minus the drop: the first type ends at
        // 0.6, the second at -0.1, so it turns backwards near the end.
        player.speedChange = mode >= 1 && mode <= kScratchTypes
                                 ? -kScratchSpeedDrop[mode - 1] / static_cast<float>(std::max<std::int32_t>(length, 1))
                                 : 0.0f;
    }
    player.gainLeft = (1.0f - pan * pan) * kPanGain * g;
    player.gainRight = (2.0f * pan - pan * pan) * kPanGain * g;
}

// On entry sliceIndex names the slice that starts here, and now must point to the ring frame that
// belongs to pos. On exit sliceIndex and nextBoundary refer to the following slice.
void BeatCutter::boundary(double pos)
{
    using namespace BeatCutterHelpers;
    SlicePlayer& ending = players[activePlayer];
    // With remaining at 0, render fades this player out over about one millisecond while the other
    // comes in.
    ending.remaining = 0;
    activePlayer ^= 1;
    SlicePlayer& starting = players[activePlayer];

    const float w = static_cast<float>(pattern[sliceIndex]) / kFullWeight;
    const auto S = static_cast<float>(timing.samplesPerBeat * sliceBeats);

    // Gate and auto-pan; a gated slice off centre forces the next one to gate on the other side.
    bool gated = false;
    float G = S;
    if (gateTime >= kUngatedGateTime) {
        panPosition = kCentre;
    } else {
        const float r = randomUnipolar();
        if (gateNow || r < gateProbability * w || panPosition < kOffCentre) {
            G = gateTime * S;
            gated = true;
            // With autoPanStep at 0.125, gated slices in a row go 0.375, 0.625, 0.25, 0.75: the
            // side switches each time, and the position moves a step further out when it is not
            // right of centre.
            panPosition = 1.0f - panPosition;
            if (autoPanStep == 0.0f)
                panPosition = kCentre;
            else if (panPosition <= kCentre)
                panPosition = std::max(0.0f, panPosition - autoPanStep);
        } else {
            panPosition = kCentre;
        }
    }

    // Repeat (never twice in a row) or re-order from the history of boundaries.
    std::int32_t i = sliceCount + sliceIndex;
    int k = 0;
    bool repeated = false;
    {
        const float r = randomUnipolar();
        // With the button held, odd slices replay the even one before them.
        if (((repeatNow && (sliceIndex & 1) != 0) || r < repeatProbability * w) && repeatCounter <= 0) {
            k = 1;
            repeatCounter = 1;
            repeated = true;
        }
    }
    if (!repeated) {
        repeatCounter = 0;
        const float r = randomUnipolar();
        if (reorderNow || r < reorderProbability * w) {
            // The lower digits of the same draw pick 0 to 7 slices back, where 0 leaves the slice
            // in place. i started with sliceCount added, so it stays positive for the modulo.
            k = static_cast<int>(r * kRandomDigits) & kReorderMask;
            i -= k;
        }
    }
    displayedStep = i % sliceCount;
    const std::int32_t ringFrames = ringSize / 2;
    std::int64_t back = 0;
    // k = 1 selects the latest earlier boundary. With now at 1001 and that boundary at 25001, the
    // distance is 24000 floats, or 12000 frames.
    if (k > 0 && k <= historyCount)
        back = wrapRing(static_cast<std::int64_t>(history[(historyHead + k - 1) % kHistory]) - now) / 2;
    else if (k > 0)
        back = k;

    // Stored after the lookup, so that k = 1 above means the previous boundary and not this one.
    historyHead = (historyHead + kHistory - 1) % kHistory;
    history[historyHead] = now;
    historyCount = std::min(historyCount + 1, kHistory);

    // Scratch, freeze or plain playback.
    int mode = kModeLive;
    float length = 0.0f;
    double span = sliceBeats;
    const float r = randomUnipolar();
    if (scratchNow || r < scratchProbability * w) {
        length = std::min(S, G);
        int type = scratchType;
        if (type == kScratchOctaveDown) {
            mode = kModeOctaveDown;
        } else if (type == kScratchOctaveUp) {
            mode = kModeOctaveUp;
            // At double speed the player covers 2 * (S + ms) frames, fade-out included, while S +
            // ms new ones arrive, so it must start at least S + ms frames back.
            back = std::max<std::int64_t>(back, static_cast<std::int64_t>(ms + S));
        } else {
            if (type == kScratchRandom)
                type = static_cast<int>(r * kRandomDigits) % kScratchTypes;
            mode = type + 1;
            // Types 4 and 5 of the list last two slices and type 6 four. span grows with length,
            // so the next boundary waits for the scratch to end.
            if (type >= kFirstDoubledScratch) {
                length *= 2.0f;
                span *= 2.0;
            }
            if (type == kQuadrupledScratch) {
                length *= 2.0f;
                span *= 2.0;
            }
        }
    } else {
        const float f = randomUnipolar();
        if (freezeNow || f < freezeProbability * w) {
            mode = kModeFreeze;
            const float nextWeight = static_cast<float>(pattern[(sliceIndex + 1) % sliceCount]) / kFullWeight;
            // A freeze may take in the following slice as well, if the pattern gives that slice
            // more than half of this one's weight. gated is set so that length becomes the doubled
            // G instead of 4 * S.
            if (f < 0.5f * freezeProbability && nextWeight > 0.5f * w) {
                G *= 2.0f;
                span *= 2.0;
                gated = true;
            }
        }
        length = gated ? G : 4.0f * S;
    }
    // The ring holds ringFrames frames; a longer way back would read what is no longer there.
    back = std::clamp<std::int64_t>(back, 0, ringFrames - 1);
    lastMode = mode;
    lastBack = static_cast<std::int32_t>(back);
    startPlayer(starting, static_cast<std::int32_t>(std::clamp(length, 0.0f, kMaxPlayerLength)),
                static_cast<std::int32_t>(back), mode, panPosition);
    // The new player continues with the high-pass state of the old one, so its filter does not
    // have to settle again.
    starting.highpassLeft = ending.highpassLeft;
    starting.highpassRight = ending.highpassRight;

    const double ref = gridReference();
    // Counting from the grid again keeps boundaries from drifting. process cuts at whole frames,
    // so pos may fall just short of a grid line: with ref at 0 and slices of 0.5, a pos of 0.999
    // gives 2.998 + 0.1, still slice 3, and next is 1.5.
    const double j = std::floor((span + pos - ref) / sliceBeats + kBoundaryRounding);
    sliceIndex = positiveModulo(j, sliceCount);
    double next = j * sliceBeats;
    next += groove.current().getOffsetAt(next) + ref;
    // Forces progress even when the groove offset puts next at or before pos.
    nextBoundary = std::max(pos + kMinimumSliceBeats, next);
}

void BeatCutter::render(SlicePlayer& player, float** out, std::int64_t from, std::int64_t frames)
{
    using namespace BeatCutterHelpers;
    const float rate = getRateOrDefault();
    const auto minimumLoop = std::max<std::int32_t>(1, static_cast<std::int32_t>(kSecondsPerMs * rate));
    const float smoothingLength = kLoopSmoothingSeconds * rate;
    for (std::int64_t i = from; i < from + frames; ++i) {
        if (player.remaining < 2) {
            player.level -= player.levelStep;
            if (player.level <= 0.0f) {
                player.level = 0.0f;
                return;
            }
        } else if (player.level < 1.0f) {
            player.level = std::min(1.0f, player.level + player.levelStep);
        }
        // The countdown runs in output frames, so the speed does not change how long a loop lasts.
        // freezeLoopLength is read anew, which lets a Rate change act from the next repeat, while
        // rateFactor stays fixed for the slice.
        if (player.loopCountdown > 0 && --player.loopCountdown == 0) {
            const std::int32_t loop = std::max(static_cast<std::int32_t>(freezeLoopLength * player.rateFactor), minimumLoop);
            const float ratio = static_cast<float>(loop) / smoothingLength;
            // Loops of 20 ms or more move the filter by the whole jump, a 10 ms loop by (10 / 20)²
            // = 0.25 of it.
            const float q = static_cast<float>(loop) >= smoothingLength ? 1.0f : ratio * ratio;
            float startLeft = 0.0f;
            float startRight = 0.0f;
            float nowLeft = 0.0f;
            float nowRight = 0.0f;
            readFrame(player, nowLeft, nowRight);
            const std::int32_t readIndex = player.readIndex;
            player.readIndex = player.loopStart;
            readFrame(player, startLeft, startRight);
            player.readIndex = readIndex;
            // Moving the high-pass state by the jump keeps the output from stepping.
            player.highpassLeft += q * (startLeft - nowLeft);
            player.highpassRight += q * (startRight - nowRight);
            player.readIndex = player.loopStart;
            player.speed = std::min(kMaxFreezeSpeed, player.speed * player.speedFactorPerLoop);
            player.loopCountdown = loop;
        }
        float left = 0.0f;
        float right = 0.0f;
        readFrame(player, left, right);
        player.speed += player.speedChange;
        player.fraction -= player.speed;
        // Playing forward lowers readIndex: at speed 0.5 fraction goes from 0 to -0.5, then
        // becomes 0.5 with readIndex one frame newer. Negative scratch speeds use the second loop
        // to move toward older frames.
        while (player.fraction < 0.0f) {
            player.readIndex -= 2;
            if (player.readIndex < 0)
                player.readIndex += ringSize;
            player.fraction += 1.0f;
        }
        while (player.fraction > 1.0f) {
            player.readIndex += 2;
            if (player.readIndex >= ringSize)
                player.readIndex -= ringSize;
            player.fraction -= 1.0f;
        }
        onePoleStep(player.highpassLeft, player.highpassCoefficient, left);
        onePoleStep(player.highpassRight, player.highpassCoefficient, right);
        out[0][i] += (left - player.highpassLeft) * player.level * player.gainLeft;
        out[1][i] += (right - player.highpassRight) * player.level * player.gainRight;
        player.remaining -= 1;
    }
}

void BeatCutter::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (numFrames <= 0)
        return;
    timing.read(streamInfo);
    groove.adopt();
    if (silenceTailSkips(flags, numFrames)) {
        // The ring keeps moving with silence, so distances in it still match elapsed time.
        // Clearing the history keeps later repeats from reaching for boundaries before the pause.
        for (std::int64_t i = 0; i < numFrames; ++i)
            writeFrame(0.0f, 0.0f);
        now = writeIndex;
        sliceIndex = sliceOf(timing.position);
        displayedStep = (sliceIndex + sliceCount - 1) % sliceCount;
        historyCount = 0;
        return;
    }
    // Pieces no longer than the ring's spare block, so a long block never overwrites what it plays.
    const std::int64_t piece = std::max<std::int64_t>(1, ringSize / 2 - static_cast<std::int64_t>(kRingSeconds * getRateOrDefault()));
    double pos = timing.position;
    for (std::int64_t done = 0; done < numFrames; done += piece) {
        const std::int64_t frames = std::min(piece, numFrames - done);
        const std::int64_t first = offset + done;
        // now marks the ring frame of the piece's first sample. Input is stored before the outputs
        // are cleared, which matters when both share buffers.
        now = writeIndex;
        for (std::int64_t i = first; i < first + frames; ++i)
            writeFrame(in[0][i], in[1][i]);
        std::fill(out[0] + first, out[0] + first + frames, 0.0f);
        std::fill(out[1] + first, out[1] + first + frames, 0.0f);
        const double end = pos + static_cast<double>(frames) * timing.beatsPerSample;
        std::int64_t rendered = 0;
        for (int count = 0; nextBoundary < end && count < kMaxBoundariesPerBlock; ++count) {
            // Both players are rendered up to the boundary, then now moves by 2 * n toward newer
            // frames, so boundary finds the frame that belongs to pos. A boundary already passed
            // gives n = 0 and starts its slice at once.
            const double ahead = (nextBoundary - pos) * timing.samplesPerBeat;
            const std::int64_t n = ahead > 0.0 ? std::min<std::int64_t>(static_cast<std::int64_t>(std::min(ahead, 1e15)),
                                                                       frames - rendered)
                                               : 0;
            render(players[0], out, first + rendered, n);
            render(players[1], out, first + rendered, n);
            rendered += n;
            pos += static_cast<double>(n) * timing.beatsPerSample;
            now = wrapRing(static_cast<std::int64_t>(now) - 2 * n);
            boundary(pos);
        }
        render(players[0], out, first + rendered, frames - rendered);
        render(players[1], out, first + rendered, frames - rendered);
        // Taking the computed end drops the rounding of the whole-frame steps before the next
        // piece.
        pos = end;
        now = writeIndex;
    }
}

} // namespace Ysk::Z5M
