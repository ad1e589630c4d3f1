/*
 * Runs the sound through six inner modules in series, each behind a fading slot, then applies
 * gain, a crossfaded high-pass, a gliding low-pass and a mid/side width. Parameters 0 to 10 are
 * kept here, and 11 to 63 are translated by route() into an inner module and its own index.
 * Setters write targets; prepare copies most of them straight into the running values, and process
 * moves those values towards the targets block by block. Peaks pass to the meter reader through
 * atomics, since getData may run on another thread than process.
 */
#include "dsp/effects/distortion/TrindleMKII.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/parameters/ValueText.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/smoothing/LinearGlide.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/effects/distortion/DigitalDistortion.h"
#include "dsp/effects/distortion/ProfiledDistortion.h"
#include "dsp/effects/distortion/ProfiledEQ.h"
#include "dsp/effects/distortion/ProfiledFilterLimits.h"
#include "dsp/effects/distortion/VinylNoise.h"
#include "dsp/effects/modulation/DoubleVibrato.h"
#include "dsp/effects/modulation/VolumeMods.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

// These two limits are shared by the text conversion and by applyOwn, so that a value displayed as
// "Off" is also one that fades its filter out. Change them in one place only.
constexpr float kTrindleOffBelow = 0.01f;
constexpr float kTrindleOffAbove = 0.99f;
constexpr float kTrindleMeterFloorDb = -100.0f;
constexpr float kTrindleMeterScale = 0.01f;
constexpr std::uint32_t kTrindleInputLeft = fourCharCode("imtl");
constexpr std::uint32_t kTrindleInputRight = fourCharCode("imtr");
constexpr std::uint32_t kTrindleOutputLeft = fourCharCode("omtl");
constexpr std::uint32_t kTrindleOutputRight = fourCharCode("omtr");

const TrindleMKII::vqParameterTypeHP* trindleHighpassType()
{
    // Built on the first call and kept until the program ends, so the parameter table may hold the
    // bare pointer.
    static const TrindleMKII::vqParameterTypeHP type;
    return &type;
}

const TrindleMKII::vqParameterTypeLP* trindleLowpassType()
{
    static const TrindleMKII::vqParameterTypeLP type;
    return &type;
}

const vqParameterTypedB* trindleGainType()
{
    static const vqParameterTypedB type("dB", "%+.1f", -100.0f, 6.0f, "-Inf");
    return &type;
}

const vqParameterTypeFloat* trindleWidthType()
{
    static const vqParameterTypeFloat type("%", "%.0f", 0.0f, 200.0f);
    return &type;
}

const vqParameterInfo* trindleTable()
{
    const vqParameterType* onOff = Z5Effect::typeOnOff();
    // The rows are positional: row n describes parameter n of the enum, so the order must follow
    // kVibratoOn to kWidth. The gain default of 0.707 gives 2 * 0.707 * 0.707 = 0.9997,
    // practically unity, and the width default of 0.5 gives a side factor of 1.
    static const auto table = parameterTable<TrindleMKII::kNumOwnParameters>({
        param("VibOn").named("Pitch Mods On").type(onOff),
        param("DistOn").named("Distortion On").type(onOff),
        param("DigitalOn").named("Digital Mods On").type(onOff),
        param("NoiseOn").named("Vinyl Noise On").type(onOff),
        param("VolOn").named("Volume Mods On").type(onOff),
        param("EQOn").named("Timbre Mods On").type(onOff),
        param("GlobalDepth").named("Intensity").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("GlobalGain").named("Global Gain").type(trindleGainType()).byDefault(0.707f),
        param("GlobalHP").named("Global High-Pass").type(trindleHighpassType()),
        // The stored id keeps its historical spelling.
        param("GloablLP").named("Global Low-Pass").type(trindleLowpassType()).byDefault(1.0f),
        param("GlobalWidth").named("Global Width").type(trindleWidthType()).byDefault(0.5f),
    });
    return table.data();
}

// Matches a case-sensitive prefix after leading blanks: " Off" and "Offline" count as off, "off"
// does not. Null is not off and falls through to the ordinary parse.
bool trindleReadsOff(const char* text)
{
    if (text == nullptr)
        return false;
    while (ValueText::isSpace(*text))
        ++text;
    return std::strncmp(text, "Off", 3) == 0;
}

} // namespace

void TrindleMKII::vqParameterTypeHP::formatValue(char* out, std::size_t capacity, float v) const
{
    if (v < kTrindleOffBelow)
        ValueText::copy(out, capacity, "Off");
    else
        vqParameterTypeExp::formatValue(out, capacity, v);
}

void TrindleMKII::vqParameterTypeHP::getUnit(char* out, std::size_t capacity, float v) const
{
    // Leaves the unit empty in the off range, so that the display does not read "Off Hz".
    if (v < kTrindleOffBelow)
        ValueText::copy(out, capacity, "");
    else
        vqParameterTypeExp::getUnit(out, capacity, v);
}

float TrindleMKII::vqParameterTypeHP::parseValue(const char* text, float current) const
{
    if (trindleReadsOff(text))
        return 0.0f;
    // A typed frequency must not switch the filter off, so the result is held at 0.01 or more. A
    // parse result of 0 becomes 0.01, which is not below the limit and therefore still counts as
    // on.
    return std::max(kTrindleOffBelow, vqParameterTypeExp::parseValue(text, current));
}

void TrindleMKII::vqParameterTypeLP::formatValue(char* out, std::size_t capacity, float v) const
{
    if (v > kTrindleOffAbove)
        ValueText::copy(out, capacity, "Off");
    else
        vqParameterTypeExp::formatValue(out, capacity, v);
}

void TrindleMKII::vqParameterTypeLP::getUnit(char* out, std::size_t capacity, float v) const
{
    if (v > kTrindleOffAbove)
        ValueText::copy(out, capacity, "");
    else
        vqParameterTypeExp::getUnit(out, capacity, v);
}

float TrindleMKII::vqParameterTypeLP::parseValue(const char* text, float current) const
{
    if (trindleReadsOff(text))
        return 1.0f;
    // Mirrors the high-pass: a parse result of 1 is lowered to 0.99, which is not above the limit,
    // so only the text "Off" reaches the off range.
    return std::min(kTrindleOffAbove, vqParameterTypeExp::parseValue(text, current));
}

TrindleMKII::TrindleMKII(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    timbreModule = std::make_unique<ProfiledEQ>(parent, info);
    vibratoModule = std::make_unique<DoubleVibrato>(parent, info);
    noiseModule = std::make_unique<VinylNoise>(parent, info);
    digitalModule = std::make_unique<DigitalDistortion>(parent, info);
    distortionModule = std::make_unique<ProfiledDistortion>(parent, info);
    volumeModule = std::make_unique<VolumeMods>(parent, info);
    // The slots borrow raw pointers in chain order, which differs from the creation order above;
    // ownership stays with the unique_ptr members.
    slots[kVibratoStage].module = vibratoModule.get();
    slots[kDistortionStage].module = distortionModule.get();
    slots[kDigitalStage].module = digitalModule.get();
    slots[kNoiseStage].module = noiseModule.get();
    slots[kVolumeStage].module = volumeModule.get();
    slots[kTimbreStage].module = timbreModule.get();
    declareParameters(trindleTable(), kNumOwnParameters, kNumOwnParameters);
    // Seeds the local copies that prepare later sends through setParameter. Until then the targets
    // hold the initial values from the class definition.
    for (int i = 0; i < kNumOwnParameters; ++i)
        own[i] = trindleTable()[i].defaultValue;
}

// Members would otherwise be destroyed in reverse order of declaration, so the resets spell out
// the creation order. The destructor also has to be defined here, where the module classes, only
// forward-declared in the header, are complete types.
TrindleMKII::~TrindleMKII()
{
    timbreModule.reset();
    vibratoModule.reset();
    noiseModule.reset();
    digitalModule.reset();
    distortionModule.reset();
    volumeModule.reset();
}

vqDSP* TrindleMKII::stageModule(int stage) const
{
    return stage >= 0 && stage < kNumStages ? slots[stage].module : nullptr;
}

// Turns an outer index into a module and its inner index by testing the block starts in ascending
// order. Index 23 is not below 21 but is below 28, so it becomes distortion parameter 2; index 63
// becomes timbre parameter 2. Own and out-of-range indices give a null module, which callers must
// check. The block starts have to move together with the parameter counts of the modules.
TrindleMKII::Route TrindleMKII::route(int index) const
{
    if (index < kNumOwnParameters || index >= kNumParameters)
        return { nullptr, -1 };
    if (index < kFirstDistortion)
        return { vibratoModule.get(), index - kFirstVibrato };
    if (index < kFirstDigital)
        return { distortionModule.get(), index - kFirstDistortion };
    if (index < kFirstNoise)
        return { digitalModule.get(), index - kFirstDigital };
    if (index < kFirstVolume)
        return { noiseModule.get(), index - kFirstNoise };
    if (index < kFirstTimbre)
        return { volumeModule.get(), index - kFirstVolume };
    return { timbreModule.get(), index - kFirstTimbre };
}

std::int64_t TrindleMKII::getNumParameters(int)
{
    return kNumParameters;
}

const vqParameterInfo* TrindleMKII::getParameterInfo(int index)
{
    if (index >= 0 && index < kNumOwnParameters)
        return trindleTable() + index;
    const Route r = route(index);
    return r.module != nullptr ? r.module->getParameterInfo(r.inner) : nullptr;
}

std::int64_t TrindleMKII::findParameter(const char* id, int hint)
{
    if (id == nullptr)
        return -1;
    // The search begins at the hint and wraps once round the whole map: hint 60 visits 60 to 63,
    // then 0 to 59. If two modules used the same id, the first match from the hint onwards would
    // win. An out-of-range hint counts as 0.
    const int start = hint >= 0 && hint < kNumParameters ? hint : 0;
    for (int n = 0; n < kNumParameters; ++n) {
        const int index = (start + n) % kNumParameters;
        const vqParameterInfo* info = getParameterInfo(index);
        if (info != nullptr && info->id != nullptr && std::strcmp(info->id, id) == 0)
            return index;
    }
    return -1;
}

float TrindleMKII::getParameter(int index)
{
    if (index >= 0 && index < kNumOwnParameters)
        return vqDSP::getParameter(index);
    const Route r = route(index);
    return r.module != nullptr ? r.module->getParameter(r.inner) : 0.0f;
}

// Converts one of the own values into targets or module calls. It neither stores the value nor
// notifies the observer; setParameter does both.
void TrindleMKII::applyOwn(int index, float v)
{
    switch (index) {
    case kVibratoOn:
    case kDistortionOn:
    case kDigitalOn:
    case kNoiseOn:
    case kVolumeOn:
    case kTimbreOn:
        // The switch index doubles as the slot index, because the six on/off parameters carry the
        // same numbers 0 to 5 as the stages. Reordering one enum means reordering the other.
        slots[index].on = v > 0.5f;
        break;
    case kIntensity: {
        noiseModule->setData(VinylNoise::kRaiseThreshold, nullptr, 0);
        // The exponent of 0.6 lifts the middle of the range: 0.5 becomes about 0.66, while 0 and 1
        // stay put. All six modules get the same figure as their depth offset.
        const float d = std::pow(v, kIntensityPower);
        vibratoModule->setParameter(DoubleVibrato::kDepthOffset, d);
        noiseModule->setParameter(VinylNoise::kDepthOffset, d);
        digitalModule->setParameter(DigitalDistortion::kDepthOffset, d);
        distortionModule->setParameter(ProfiledDistortion::kDepthOffset, d);
        volumeModule->setParameter(VolumeMods::kDepthOffset, d);
        timbreModule->setParameter(ProfiledEQ::kDepthOffset, d);
        break;
    }
    case kGain:
        // A square law: 0.5 gives a factor of 0.5, 1 gives 2 (about +6 dB, the top of the
        // displayed range) and 0 gives silence.
        gainTarget = 2.0f * v * v;
        break;
    case kHighpass:
        // Not smoothed here: process picks the frequency up when its current crossfade ends.
        // Switching off moves just the blend target, so the filter itself keeps running.
        highpassHz = trindleHighpassType()->toPlain(v);
        highpassOnTarget = v < kTrindleOffBelow ? 0.0f : 1.0f;
        break;
    case kLowpass:
        lowpassTarget = trindleLowpassType()->toPlain(v);
        lowpassOnTarget = v > kTrindleOffAbove ? 0.0f : 1.0f;
        break;
    case kWidth:
        widthTarget = 2.0f * v;
        break;
    default:
        break;
    }
}

void TrindleMKII::setParameter(int index, float value)
{
    if (index >= 0 && index < kNumOwnParameters) {
        own[index] = value;
        storeValue(index, value);
        applyOwn(index, value);
    } else {
        const Route r = route(index);
        if (r.module != nullptr) {
            // The noise module is told about these two distortion parameters before the distortion
            // module receives the new value.
            if (index == kFirstDistortion)
                noiseModule->setData(VinylNoise::kRaiseThreshold, nullptr, 0);
            else if (index == kDistortionModel)
                noiseModule->setData(VinylNoise::kRaiseThresholdMore, nullptr, 0);
            r.module->setParameter(r.inner, value);
        }
    }
    // Reports the outer index, not the inner one, and also runs for each own value that prepare
    // sends again.
    if (observer != nullptr)
        observer->notify(this, ObserverEvent::kParameterChanged, index, nullptr, 0, value);
}

void TrindleMKII::resetToDefaults()
{
    timbreModule->resetToDefaults();
    vibratoModule->resetToDefaults();
    noiseModule->resetToDefaults();
    digitalModule->resetToDefaults();
    distortionModule->resetToDefaults();
    volumeModule->resetToDefaults();
}

void TrindleMKII::idle()
{
    timbreModule->idle();
    vibratoModule->idle();
    noiseModule->idle();
    digitalModule->idle();
    distortionModule->idle();
    volumeModule->idle();
}

// Lock-free maximum. A failed exchange reloads held, so the loop either retries against the newer
// peak or stops because that peak is already as high. A plain store could overwrite a change made
// by the meter reader in between.
void TrindleMKII::raisePeak(std::atomic<float>& peak, float value)
{
    float held = peak.load(std::memory_order_relaxed);
    while (value > held && !peak.compare_exchange_weak(held, value, std::memory_order_relaxed)) {
    }
}

void* TrindleMKII::getData(std::uint32_t id, std::int64_t* size)
{
    std::atomic<float>* peak = id == kTrindleInputLeft    ? &inputPeak[0]
                               : id == kTrindleInputRight ? &inputPeak[1]
                               : id == kTrindleOutputLeft ? &outputPeak[0]
                               : id == kTrindleOutputRight ? &outputPeak[1]
                                                           : nullptr;
    if (peak == nullptr) {
        if (size != nullptr)
            *size = 0;
        return nullptr;
    }
    // Halve what was read; a peak processing raised meanwhile is kept.
    float p = peak->load(std::memory_order_relaxed);
    // On failure p is reloaded, so the value reported below is the one that was halved. Successive
    // reads without new sound thus fall by about 6 dB each, which makes the decay depend on how
    // often the meter is read.
    while (!peak->compare_exchange_weak(p, p * 0.5f, std::memory_order_relaxed)) {
    }
    const float db = p > 0.0f ? std::max(kTrindleMeterFloorDb, DspMath::gainToDecibels(p)) : kTrindleMeterFloorDb;
    // Maps -100 dB to 0 and 0 dB to 1; a peak of 0.5 is about -6 dB and reads 0.94. All four
    // meters answer through this one field, so a caller must copy the float before asking for the
    // next.
    meterValue = db * kTrindleMeterScale + 1.0f;
    if (size != nullptr)
        *size = static_cast<std::int64_t>(sizeof(float));
    return &meterValue;
}

bool TrindleMKII::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const float sr = getRateOrDefault();
    // The block size comes from info if given, then from the scratch size already in use, then
    // from the stored stream info, and last from the default of 512.
    std::int64_t frames = scratchFrames;
    if (info != nullptr && info->blockSize > 0)
        frames = info->blockSize;
    else if (frames <= 0)
        frames = streamInfo != nullptr && streamInfo->blockSize > 0 ? streamInfo->blockSize : kDefaultScratchFrames;
    if (frames != scratchFrames) {
        // One allocation holds both channels back to back: 512 frames take 1024 floats, with the
        // right channel starting at 512. scratchFrames starts at 0, so the first prepare
        // allocates.
        scratchStorage = std::make_unique<float[]>(static_cast<std::size_t>(2 * frames));
        scratchFrames = frames;
        scratchChannels[0] = scratchStorage.get();
        scratchChannels[1] = scratchStorage.get() + frames;
    }
    std::fill(scratchStorage.get(), scratchStorage.get() + 2 * scratchFrames, 0.0f);

    // Must come before the filter setup, which reads the frequencies and on/off targets that these
    // calls set.
    for (int i = 0; i < kNumOwnParameters; ++i)
        setParameter(i, own[i]);

    highpassA.setHighpass(true, ProfiledFilterLimits::frequency(highpassHz, sr), kFilterQ, 1.0f, sr);
    // Both halves of the crossfade start out identical, so the first fade is inaudible.
    highpassB = highpassA;
    lowpass.setLowpass(true, ProfiledFilterLimits::frequency(lowpassTarget, sr), kFilterQ, 1.0f, sr);
    lowpassOn = lowpassOnTarget;
    highpassOn = highpassOnTarget;
    lowpassHz = lowpassTarget;
    highpassRamp = 0.0f;
    highpassRampStep = 1.0f / (kHighpassCrossfadeSeconds * sr);
    // Number of samples between low-pass updates: 0.0007 * 48000 = 33.6 gives 33. The lower bound
    // of 1 covers very low rates.
    lowpassPeriod = std::max(1, static_cast<int>(kLowpassControlSeconds * sr));
    lowpassCountdown = lowpassPeriod;

    for (FadingEffectSlot& slot : slots) {
        slot.prepare(sr, scratchChannels[0], scratchChannels[1], scratchFrames);
        slot.module->prepare(info);
    }
    // Start at the targets, so that the first block does not glide in from old values.
    gain = gainTarget;
    width = widthTarget;
    for (int c = 0; c < 2; ++c) {
        inputPeak[c].store(0.0f, std::memory_order_relaxed);
        outputPeak[c].store(0.0f, std::memory_order_relaxed);
    }
    prepared = true;
    return true;
}

void TrindleMKII::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (numFrames <= 0 || skipsBlock(in, out, numFrames, flags, offset))
        return;
    // Measured before the first stage writes, so the input meter stays right when in and out are
    // the same buffers.
    for (int c = 0; c < 2; ++c) {
        float most = 0.0f;
        for (std::int64_t i = offset; i < offset + numFrames; ++i)
            most = std::max(most, std::fabs(in[c][i]));
        raisePeak(inputPeak[c], most);
    }
    // The stages run while this module does: within its tail they see sound, so that none skips
    // writing its outputs on its own.
    std::uint64_t stageFlags = flags != nullptr ? *flags & ~(ProcessFlags::kInputSilent | ProcessFlags::kOutputSilent) : 0;
    // The first stage reads the caller's input; the later ones work in place on out. They share a
    // copy of the flags, so the caller's word is not changed by them.
    slots[0].process(in, out, numFrames, &stageFlags, offset);
    for (int s = 1; s < kNumStages; ++s)
        slots[s].process(out, out, numFrames, &stageFlags, offset);

    // The ramp is worked out once per block, and the four values then advance by a fixed increment
    // per sample.
    const float ramp = Frame::blockRamp(rampStep, numFrames);
    auto increment = [ramp](float& current, float target) { return glideStep(current, target, ramp); };
    const float gainInc = increment(gain, gainTarget);
    const float widthInc = increment(width, widthTarget);
    const float lowpassOnInc = increment(lowpassOn, lowpassOnTarget);
    const float highpassOnInc = increment(highpassOn, highpassOnTarget);
    const float sr = getRateOrDefault();
    float peaks[2] = {};
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        // The countdown carries over between blocks, so the update spacing does not depend on
        // block size. An update covers 2.178 % of the remaining distance: from 20000 towards 1000
        // Hz the first step lands near 19586 Hz. The snap ends the approach, after which the
        // filter is no longer redesigned.
        if (--lowpassCountdown <= 0) {
            lowpassCountdown = lowpassPeriod;
            if (lowpassHz != lowpassTarget) {
                lowpassHz += (lowpassTarget - lowpassHz) * kLowpassGlide;
                if (std::fabs(lowpassTarget - lowpassHz) < kLowpassSnapHz)
                    lowpassHz = lowpassTarget;
                lowpass.setLowpass(false, ProfiledFilterLimits::frequency(lowpassHz, sr), kFilterQ, 1.0f, sr);
            }
        }
        highpassRamp += highpassRampStep;
        if (highpassRamp > 1.0f) {
            // At the end of a fade B alone is heard, so handing it to A and restarting at 0 keeps
            // the output continuous. B then takes the latest frequency, so a change waits up to 10
            // ms and fades in over the next 10 ms.
            highpassA = highpassB;
            highpassB.setHighpass(true, ProfiledFilterLimits::frequency(highpassHz, sr), kFilterQ, 1.0f, sr);
            highpassRamp = 0.0f;
        }
        gain += gainInc;
        width += widthInc;
        lowpassOn += lowpassOnInc;
        highpassOn += highpassOnInc;
        const float xL = out[0][i] * gain;
        const float xR = out[1][i] * gain;
        float aL, aR, bL, bR;
        highpassA.processStereo(aL, aR, xL, xR);
        highpassB.processStereo(bL, bR, xL, xR);
        // Two blends in one: first between the old and new high-pass, then between filtered and
        // unfiltered sound. The filters run even when switched off, so their state follows the
        // signal and switching on needs no warm-up.
        const float yL = (aL * (1.0f - highpassRamp) + bL * highpassRamp) * highpassOn + xL * (1.0f - highpassOn);
        const float yR = (aR * (1.0f - highpassRamp) + bR * highpassRamp) * highpassOn + xR * (1.0f - highpassOn);
        float lL, lR;
        lowpass.processStereoSmoothed(lL, lR, yL, yR);
        const float zL = lL * lowpassOn + yL * (1.0f - lowpassOn);
        const float zR = lR * lowpassOn + yR * (1.0f - lowpassOn);
        const float mid = (zL + zR) * 0.5f;
        const float side = (zL - zR) * 0.5f;
        // Width 0 sends mid to both sides (mono), 1 restores the input and 2 doubles the side:
        // left 1 and right 0 become 1.5 and -0.5.
        out[0][i] = mid + side * width;
        out[1][i] = mid - side * width;
        peaks[0] = std::max(peaks[0], std::fabs(out[0][i]));
        peaks[1] = std::max(peaks[1], std::fabs(out[1][i]));
    }
    // Published once per block from local maxima, which avoids an atomic update per sample.
    raisePeak(outputPeak[0], peaks[0]);
    raisePeak(outputPeak[1], peaks[1]);
}

} // namespace Ysk::Z5M
