/*
 * Runs the control side of one synth voice: it starts a note, recomputes pitch, cutoff, resonance,
 * pan and gain at each control tick, and handles legato moves and release. Settings are copied
 * from the owner in refresh(), which rebuilds the routes when the settings counter has moved,
 * while sources such as the wheels are read live through stored addresses. A tick writes the base
 * values first, lets the routes change them in place, and then converts, clamps and ramps the
 * results. start() has to come before ticks, legato moves and releases, because it sets the owner
 * and header they use.
 */
#include "dsp/instruments/z5synth/Z5SynthVoice.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/blocks/modulation/Z5EnvelopeTime.h"
#include "dsp/host/Z5Voice.h"
#include "dsp/instruments/z5synth/Z5Synth.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace Z5SynthVoiceHelpers {

// Maps velocities 1 to 127 onto 0 to 1: (1 - 1) / 126 = 0 and (127 - 1) / 126 = 1.
constexpr float kVelocityScale = 1.0f / 126.0f;
constexpr int kMiddleKey = 60;
constexpr int kKnobSource = ModMatrix::kKnob1;
constexpr int kMaxModifier = ModMatrix::kViaCount - 1;
constexpr int kMaxMultiply = 2;
// Stands in for a missing modifier, so the route functions can read through w without a null
// check.
const float kZero = 0.0f;

// Same order as the four envelope destinations, so a destination's distance from the attack one
// selects the input here.
constexpr int kEnvelopeInputs[] = {EnvelopeParams::kAttack, EnvelopeParams::kHold, EnvelopeParams::kDecay,
                                               EnvelopeParams::kRelease};

// Keeps a NaN or infinity out of values that persist: one in the glide pitch would survive each
// later tick and pass to the next note.
float finiteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

void clearEnvelopeInputs(EnvelopeState& e)
{
    for (const int i : kEnvelopeInputs)
        e.timeOffsets[i] = 0.0f;
}

} // namespace Z5SynthVoiceHelpers

// The weight v comes from the modifier, and the 1 - |v| term keeps the factor from exceeding 1
// while x stays within -1 to 1. With v = 0.5, x = 1 gives 1, x = 0 gives 0.5 and x = -1 gives 0.
void Z5SynthVoice::softMultiply(ModRoute& r)
{
    const float v = *r.w * r.p + r.a;
    *r.dest *= std::max(0.0f, v * *r.x + 1.0f - std::fabs(v));
}

// Unlike the soft form, this leaves the destination alone at x = 0. With a weight of -1, x = 1
// silences it and x = -1 doubles it; the floor at 0 stops a larger x from flipping the sign.
void Z5SynthVoice::hardMultiply(ModRoute& r)
{
    *r.dest *= std::max(0.0f, (*r.w * r.p + r.a) * *r.x + 1.0f);
}

// With amount and depth 1, configureRoute() gives p = 0.5, s2 = -0.5, a = 0 and b = 1, so the
// factor is 1 - 0.5 * m * (1 - x): untouched at x = 1, and 1 - m at x = -1.
void Z5SynthVoice::mixedMultiply(ModRoute& r)
{
    const float m = *r.w;
    *r.dest *= std::max(0.0f, m * r.s2 + (r.p * m + r.a) * *r.x + r.b);
}

// A parabola in the source whose slope the modifier bends. At amount 0.5 the modifier drops out (p
// = 0), leaving s * s for depth 1 and (1 - s) * (1 - s) for depth -1.
void Z5SynthVoice::quadraticMultiply(ModRoute& r)
{
    const float s = *r.x;
    *r.dest *= std::max(0.0f, (*r.w * r.p) * s + r.s1 * s * s + r.a * s + r.b);
}

// Turns one routing into the coefficients that the route functions read, so the per-tick work is a
// few multiplications. The low part of mode selects the kind of modifier action, and the bits from
// 8 up the multiply setting. Amount and depth are made finite first, and source and destination
// must not be null for the route to run.
void Z5SynthVoice::configureRoute(ModRoute& route, float amount, float depth, const float* source,
                                  const float* modifier, float* destination, int mode) const
{
    using namespace Z5SynthVoiceHelpers;
    int kind = mode & kModeKindMask;
    const int multiply = mode >> 8;
    const float a = Z5SynthVoiceHelpers::finiteOrZero(amount);
    const float d = Z5SynthVoiceHelpers::finiteOrZero(depth);
    // Kinds that need a modifier act as plain routes without one.
    if ((kind == kMixedMultiply || kind == kQuadraticMultiply) && modifier == nullptr)
        kind = kPlain;
    // These kinds are prepared by the matrix itself; a temporary row carries the setting there, so
    // part routes and matrix rows share that code.
    if (kind >= ModMatrix::kSwitch && kind <= kMaxModifier) {
        ModMatrixRow row;
        row.via = kind;
        row.viaParameter = a;
        row.mode = mode;
        owner->matrix.prepareRoute(route, row, d, source, modifier, destination);
        return;
    }
    route.preparedVia = -1;
    route.x = source;
    route.dest = destination;
    route.a = d;
    // Matters for plain routes, since the mixed and quadratic kinds overwrite it and the soft and
    // hard ones don't read it. Depth -0.4 gives 1 under multiply setting 1 but 0.6 under setting
    // 2.
    route.b = multiply != 0 ? (d < 0.0f && multiply == 1 ? 1.0f : 1.0f - std::fabs(d)) : 0.0f;
    route.s1 = route.s2 = 0.0f;
    route.w = modifier != nullptr ? modifier : &kZero;
    route.p = 0.0f;
    switch (kind) {
    case kSoftMultiply:
    case kHardMultiply:
        // The hard form is used for negative depth only; a positive depth takes the soft form in
        // both kinds.
        route.operation = kind == kHardMultiply && d < 0.0f ? hardMultiply : softMultiply;
        if (modifier != nullptr) {
            route.p = (2.0f * a - 1.0f) * d;
            // For any amount above 0 the weight p + a equals the depth at full modifier. Amount 1
            // makes it w * d, and 0.5 cancels the modifier. Amount 0 keeps a = d, which gives d *
            // (1 - w).
            if (a > 0.0f)
                route.a = d - route.p;
        }
        break;
    case kMixedMultiply:
        route.operation = mixedMultiply;
        route.p = (a - 0.5f) * d;
        route.s2 = -std::fabs(route.p);
        route.a = (1.0f - a) * d;
        route.b = 1.0f - std::fabs(route.a);
        break;
    case kQuadraticMultiply: {
        route.operation = quadraticMultiply;
        route.b = d >= 0.0f ? 1.0f - (1.0f - a) * 2.0f * d : 1.0f;
        route.p = (a - 0.5f) * d;
        const float t = d >= 0.0f ? d * (2.5f - 3.0f * a) : d * (1.5f - a);
        // A negative t becomes |t| * (s * s - 2 * s), the falling curve; a positive one is just t
        // * s * s. For depth 1 the sign changes at an amount of 2.5 / 3, about 0.83.
        route.s1 = t <= 0.0f ? -t : t;
        route.a = t <= 0.0f ? 2.0f * t : 0.0f;
        break;
    }
    default:
        route.operation = nullptr;
        if (modifier != nullptr) {
            // Amount 0.5 ignores the modifier, 1 makes w * p + a equal w * d, and 0 makes it d *
            // (1 - w). At 0.75 both p and a are half the depth, so the modifier moves the weight
            // between half and full.
            const float x = 2.0f * a - 1.0f;
            route.p = x * d;
            route.a = x > 0.0f ? (1.0f - x) * d : d;
        }
        break;
    }
}

// Returns an address rather than a value, so a route follows its source without being rebuilt.
// Some addresses lie inside this voice, which therefore must not move in memory while routes
// exist; the knob addresses belong to the owner's current controls record, so replacing that
// record calls for a rebuild.
const float* Z5SynthVoice::sourceAddress(int index)
{
    Z5Synth& o = *owner;
    switch (index) {
    case ModMatrix::kLfo1: case ModMatrix::kLfo2: case ModMatrix::kLfo3: case ModMatrix::kLfo4:
        return &lfoOut[index - ModMatrix::kLfo1];
    case ModMatrix::kFilterEnv: return &filterEnvelopeOut;
    case ModMatrix::kAmpEnv: return &ampEnvelopeOut;
    case ModMatrix::kPitchBend: return &o.bendValue;
    case ModMatrix::kAftertouch: return &o.smoothedPressure;
    case ModMatrix::kPolyPressure: return &polyPressure;
    case ModMatrix::kModWheel: return &o.smoothedModWheel;
    case ModMatrix::kBreath: return &o.breath;
    case ModMatrix::kWheel3: return &o.wheel3;
    case ModMatrix::kFoot: return &o.foot;
    case ModMatrix::kSustain: return &o.sustainValue;
    case ModMatrix::kSoftPedal: return &o.softPedal;
    case ModMatrix::kKnob1: case ModMatrix::kKnob2: case ModMatrix::kKnob3: case ModMatrix::kKnob4:
    case ModMatrix::kKnob5: case ModMatrix::kKnob6:
        return &o.controls->editValues[index - Z5SynthVoiceHelpers::kKnobSource];
    case ModMatrix::kBusA: return &busA;
    case ModMatrix::kBusB: return &busB;
    case ModMatrix::kGate: return &gate;
    case ModMatrix::kLegato: return &legato;
    case ModMatrix::kVelocity: return &velocity;
    case ModMatrix::kOffVelocity: return &releaseVelocity;
    case ModMatrix::kKey: return &keyPitch;
    case ModMatrix::kPitch: return &logPitch;
    case ModMatrix::kConstant: return &one;
    case ModMatrix::kAlternate: return &alternate;
    case ModMatrix::kRandom: return &random;
    default: return &zero;
    }
}

// Unknown destinations, and a subclass that offers none, go to the dummy, which keeps the pointer
// valid to write through. The delay is turned into frames only in start(), so modulating it later
// doesn't move a note that is already scheduled.
float* Z5SynthVoice::destinationAddress(int index)
{
    switch (index) {
    case ModMatrix::kDelay: return &delay;
    case ModMatrix::kPitchDest: return &logPitch;
    case ModMatrix::kCutoff: return &logCutoff;
    case ModMatrix::kReso: return &resonance;
    case ModMatrix::kAmp: return &amplitude;
    case ModMatrix::kPan: return &pan;
    case ModMatrix::kFiltAttack: case ModMatrix::kFiltHold: case ModMatrix::kFiltDecay: case ModMatrix::kFiltRelease:
        return &filterEnvelope.timeOffsets[Z5SynthVoiceHelpers::kEnvelopeInputs[index - ModMatrix::kFiltAttack]];
    case ModMatrix::kAmpAttack: case ModMatrix::kAmpHold: case ModMatrix::kAmpDecay: case ModMatrix::kAmpRelease:
        return &ampEnvelope.timeOffsets[Z5SynthVoiceHelpers::kEnvelopeInputs[index - ModMatrix::kAmpAttack]];
    case ModMatrix::kLfo3Rate: return &lfoRate[0];
    case ModMatrix::kLfo4Rate: return &lfoRate[1];
    case ModMatrix::kBusADest: return &busA;
    case ModMatrix::kBusBDest: return &busB;
    case Z5Synth::kSubclassDestination: {
        float* own = owner->getSubclassDestination(header, index);
        return own != nullptr ? own : &dummy;
    }
    default: return &dummy;
    }
}

// The two part LFO routes take the first slots and the matrix rows in use follow in order. That
// order is also the running order, which matters for the buses.
void Z5SynthVoice::buildRoutes()
{
    const Z5PatchControls& c = *owner->controls;
    const std::uint32_t sources[kPartRoutes] = {c.lfo1SourceA, c.lfo2SourceA};
    const std::uint32_t modifiers[kPartRoutes] = {c.lfo1SourceB, c.lfo2SourceB};
    const std::uint32_t destinations[kPartRoutes] = {c.lfo1Destination, c.lfo2Destination};
    const std::uint32_t modes[kPartRoutes] = {c.lfo1AmpMode, c.lfo2AmpMode};
    const float amounts[kPartRoutes] = {c.lfo1Mix, c.lfo2Mix};
    const float depths[kPartRoutes] = {c.lfo1Depth, c.lfo2Depth};
    for (int r = 0; r < kPartRoutes; ++r) {
        // The record's fields are read bounded: anything out of range is no source, no
        // modifier, the dummy destination or a plain route.
        const int source = sources[r] < ModMatrix::kSourceCount ? static_cast<int>(sources[r]) : 0;
        const int modifier = modifiers[r] < ModMatrix::kSourceCount ? static_cast<int>(modifiers[r]) : 0;
        // The comparison includes kSubclassDestination, which is numbered one past the matrix's
        // own destinations.
        const int destination = destinations[r] <= Z5Synth::kSubclassDestination ? static_cast<int>(destinations[r])
                                                                                 : ModMatrix::kNoDestination;
        const int kind = static_cast<int>(modes[r] & kModeKindMask);
        const std::uint32_t high = modes[r] >> 8;
        const int mode = kind <= Z5SynthVoiceHelpers::kMaxModifier && high <= Z5SynthVoiceHelpers::kMaxMultiply
            ? static_cast<int>(modes[r])
            : kPlain;
        configureRoute(routes[r], amounts[r], depths[r], sourceAddress(source),
                       modifier != 0 ? sourceAddress(modifier) : nullptr, destinationAddress(destination), mode);
    }
    const ModMatrix& matrix = owner->matrix;
    const int rows = matrix.getRowsInUse();
    for (int r = 0; r < rows; ++r) {
        const ModMatrixRow& row = matrix.row(r);
        const bool viaIsSource = row.via > ModMatrix::kNoSource && row.via < ModMatrix::kSourceCount;
        configureRoute(routes[kPartRoutes + r], row.viaParameter, row.mappedAmount, sourceAddress(row.source),
                       viaIsSource ? sourceAddress(row.via) : nullptr, destinationAddress(row.destination), row.mode);
    }
    routeCount = kPartRoutes + rows;
}

// Returns true while the whole block is still silent; otherwise from is the first frame to sound.
// With 100 frames to wait and blocks of 64, the first call leaves 36 and returns true, and the
// second returns false with from = 36.
bool Z5SynthVoice::waitsOutDelay(std::int64_t frames, std::int64_t& from)
{
    from = 0;
    if (delayCountdown <= 0)
        return false;
    const std::int64_t remaining = static_cast<std::int64_t>(delayCountdown) - frames;
    if (remaining >= 0) {
        delayCountdown = static_cast<std::int32_t>(remaining);
        return true;
    }
    from = frames + remaining;
    delayCountdown = 0;
    return false;
}

void Z5SynthVoice::refresh()
{
    Z5Synth& o = *owner;
    changeCopy = o.changeCounter;
    // Rebuilding is tied to a separate counter because it is the costly part; ordinary value
    // changes need only the copies below.
    if (settingsCopy != o.getSettingsCounter()) {
        settingsCopy = o.getSettingsCounter();
        buildRoutes();
    }
    glideCoefficient = o.glideCoefficient;
    globalPitch = o.pitch;
    ownerCutoff = o.smoothedCutoff;
    ownerResonance = o.resonance;
    ownerLevel = o.smoothedLevel;
    ownerPan = o.smoothedPan;
    filterKeytrack = o.filterKeytrack;
    filterDepth = o.smoothedDepth;
    filterEnvelope.refresh();
    ampEnvelope.refresh();
    for (ModulatorState& l : lfo)
        l.refresh();
}

// Routes act in list order on shared values. A row that reads a bus sees what earlier rows put
// there in this pass, and nothing from later ones, because the buses are cleared before each pass.
void Z5SynthVoice::runRoutes()
{
    for (int r = 0; r < routeCount; ++r)
        if (routes[r].x != nullptr && routes[r].dest != nullptr)
            routes[r].run();
}

// Splits one gain between the sides: at centre pan each gets half of g, and at 1 the right side
// gets all of it. With ramp set, the increments reach the new gains after 32 additions; without it
// the gains jump, as a starting note has nothing to ramp from.
void Z5SynthVoice::updateGains(bool ramp)
{
    const float p = std::clamp(pan, 0.0f, 1.0f);
    const float g = (1.0f - kPanLaw * std::fabs(p - 0.5f)) * ampEnvelopeOut * amplitude;
    const float right = p * g;
    const float left = g - right;
    if (ramp) {
        leftIncrement = (left - leftGain) * (1.0f / static_cast<float>(Z5Synth::kControlPeriod));
        rightIncrement = (right - rightGain) * (1.0f / static_cast<float>(Z5Synth::kControlPeriod));
        return;
    }
    leftGain = left;
    rightGain = right;
    leftIncrement = rightIncrement = 0.0f;
}

// Sets the full state of a new note, including a first route pass, so that the delay, attack times
// and opening gains are already modulated. The note has to be in the owner's priority list
// beforehand: a list size of 1 is what marks it as the first key held.
void Z5SynthVoice::start(Z5Voice* voice, const Z5MidiEvent& message, Z5Synth* synth, bool glide)
{
    using namespace Z5SynthVoiceHelpers;
    Z5Synth& o = *synth;
    owner = synth;
    header = voice;
    note = message.data1;
    voice->state = kPlaying;
    controlCountdown = 1;
    polyPressure = dummy = zero = 0.0f;
    one = 1.0f;
    random = randomBipolar();
    alternate = o.nextAlternate();
    legato = o.priority.size() != 1 ? 1.0f : 0.0f;
    velocity = static_cast<float>(message.data2 - 1) * kVelocityScale;
    const float key = static_cast<float>(note + message.word.transposition - kMiddleKey);
    releaseVelocity = 0.5f;
    keyPitch = key * Z5Synth::kSemitoneLog;
    // Pitches are natural logs relative to key 60. Key 72 at a keytrack of 1 gives 12 *
    // 0.057762265 = 0.693, and exp turns that into a ratio of 2.
    glideTarget = (key + Z5SynthVoiceHelpers::finiteOrZero(message.fineTranspose)) * Z5Synth::kSemitoneLog * o.pitchKeytrack;
    glideCurrent = glide ? o.lastNotePitch : glideTarget;
    o.lastNotePitch = glideTarget;
    // Zero at full velocity, so with a positive sensitivity softer notes can only lower the
    // cutoff.
    velocityCutoff = (velocity - 1.0f) * o.filterVelocitySensitivity;
    resonanceOffset = 0.0f;
    gain = message.gain;
    panCentre = 0.5f;
    clearEnvelopeInputs(filterEnvelope);
    clearEnvelopeInputs(ampEnvelope);
    filterEnvelopeOut = filterEnvelope.start(&o.filterParams, velocity, keyPitch);
    ampEnvelopeOut = ampEnvelope.start(&o.ampParams, velocity, keyPitch);
    gate = ampEnvelope.getGate();
    // The default of 999 lies above any MIDI key, which keeps this off unless a threshold is set.
    if (o.oneShotAbove < note + message.word.transposition)
        ampEnvelope.setIgnoreRelease();
    const bool first = o.priority.size() == 1;
    ModulatorParams* sets[4] = {o.lfo1, o.lfo2, &o.lfo3, &o.lfo4};
    for (int i = 0; i < 4; ++i)
        lfoOut[i] = lfo[i].start(sets[i], first);
    for (ModRoute& r : routes)
        r = ModRoute{};
    // Makes the copy differ from the counter, so refresh() has to build the routes that were just
    // cleared.
    settingsCopy = o.getSettingsCounter() - 1;
    refresh();
    // The same base values as in controlTick(), needed before the routes can change them; a new
    // modulated value has to be set in both places.
    busA = busB = lfoRate[0] = lfoRate[1] = 0.0f;
    logPitch = glideCurrent + globalPitch;
    logCutoff = filterEnvelopeOut * filterDepth + velocityCutoff + ownerCutoff;
    resonance = resonanceOffset + ownerResonance;
    amplitude = gain * ownerLevel;
    pan = panCentre + ownerPan;
    delay = o.delay;
    runRoutes();
    delayCountdown = 0;
    if (delay > 0.0f) {
        const float t = Z5EnvelopeTime::typeSegmentTime()->toPlain(std::min(delay, 1.0f));
        const double samplesPerBeat = o.streamInfo != nullptr ? o.streamInfo->samplesPerBeat : 0.0;
        // A synced delay counts beats: t = 0.5 at 24000 samples per beat gives 24000 frames. The
        // cap of 1e9 keeps the cast within 32 bits, and a zero or non-finite result means no
        // delay.
        const double frames = o.delaySync ? 2.0 * t * samplesPerBeat : static_cast<double>(t) * o.sampleRate;
        delayCountdown = std::isfinite(frames) && frames > 0.0 ? static_cast<std::int32_t>(std::min(frames, 1e9)) : 0;
    }
    // The envelopes had to start before the routes, which read their outputs. If a route then
    // changed an attack time, the envelope starts again with that offset in place, and the amp
    // envelope gets its one-shot mark again.
    if (filterEnvelope.timeOffsets[EnvelopeParams::kAttack] != 0.0f)
        filterEnvelopeOut = filterEnvelope.start(&o.filterParams, velocity, keyPitch);
    if (ampEnvelope.timeOffsets[EnvelopeParams::kAttack] != 0.0f) {
        ampEnvelopeOut = ampEnvelope.start(&o.ampParams, velocity, keyPitch);
        if (o.oneShotAbove < note + message.word.transposition)
            ampEnvelope.setIgnoreRelease();
    }
    pan = std::clamp(pan, 0.0f, 1.0f);
    updateGains(false);
    // Leaves the change copy unequal to the owner's counter, so a later comparison finds this
    // voice in need of a refresh.
    changeCopy = o.changeCounter - 1;
}

// Computes the targets for one control period. The routes use the LFO values from the previous
// tick, or from start() on the first, because the LFOs advance last, once their rate modulation is
// known.
void Z5SynthVoice::controlTick()
{
    ampEnvelopeOut = ampEnvelope.tick();
    filterEnvelopeOut = filterEnvelope.tick();
    gate = ampEnvelope.getGate();
    // Covers a fixed share of the remaining distance per tick: 1 arrives at once, 0.5 halves the
    // gap each time.
    glideCurrent += (glideTarget - glideCurrent) * glideCoefficient;
    logPitch = glideCurrent + globalPitch;
    logCutoff = filterEnvelopeOut * filterDepth + velocityCutoff + ownerCutoff;
    resonance = resonanceOffset + ownerResonance;
    amplitude = gain * ownerLevel;
    pan = panCentre + ownerPan;
    Z5SynthVoiceHelpers::clearEnvelopeInputs(filterEnvelope);
    Z5SynthVoiceHelpers::clearEnvelopeInputs(ampEnvelope);
    busA = busB = lfoRate[0] = lfoRate[1] = 0.0f;
    runRoutes();
    // Adding in the log domain multiplies the ratios. Pitch modulation is already in logPitch, so
    // it moves the cutoff too, in proportion to the filter keytrack.
    cutoff = std::exp(filterKeytrack * logPitch + logCutoff);
    pitch = std::exp(logPitch + pitchBase);
    resonance = std::clamp(resonance, 0.0f, 1.0f);
    pan = std::clamp(pan, 0.0f, 1.0f);
    updateGains(true);
    lfoOut[0] = lfo[0].tick();
    lfoOut[1] = lfo[1].tick();
    for (int i = 0; i < 2; ++i) {
        ModulatorState& l = lfo[2 + i];
        if (lfoRate[i] != 0.0f) {
            // The rate change holds for this tick only. The increment is restored exactly, so the
            // modulation can't build up; a rate value of ln 2 doubles the speed.
            const float increment = l.increment;
            l.increment = increment * std::exp(lfoRate[i]);
            lfoOut[2 + i] = l.tick();
            l.increment = increment;
        } else {
            lfoOut[2 + i] = l.tick();
        }
    }
}

// Moves a sounding voice to another key without restarting its envelopes. Working with the key
// difference keeps the transposition and fine tuning set at the start: from key 60 to 64 the
// target rises by four semitones times the keytrack.
void Z5SynthVoice::legatoTo(const Z5MidiEvent& message, bool glide)
{
    header->state = kPlaying;
    const int delta = message.data1 - note;
    note = message.data1;
    keyPitch += static_cast<float>(delta) * Z5Synth::kSemitoneLog;
    glideTarget += static_cast<float>(delta) * Z5Synth::kSemitoneLog * owner->pitchKeytrack;
    if (!glide)
        glideCurrent = glideTarget;
}

// A kill marks the voice stopped and passes the fast ending to the amp envelope, while the filter
// envelope gets its normal release either way. Once a negative release value has been stored,
// later releases no longer replace it.
void Z5SynthVoice::release(bool kill, float releaseValue)
{
    if (kill) {
        header->state = kStopped;
    } else {
        header->state = kReleased;
        if (releaseVelocity >= 0.0f)
            releaseVelocity = releaseValue;
    }
    filterEnvelope.release(false);
    ampEnvelope.release(kill);
    for (ModulatorState& l : lfo)
        l.release();
}

void Z5SynthVoice::stopFast()
{
    release(true, 0.0f);
}

// Derives the filter's two coefficients from the cutoff omega and resonance rho. The cap on g
// comes first because both depend on it. c equals g at g = 0 and g = 1 and departs from it in
// between; k is a polynomial in the squared distance from the centre, scaled by rho, so zero
// resonance gives k = 0, and it fades out as g nears 1.
void Z5SynthVoice::updateFilter(Z5SynthFilterState& f, float omega, float rho)
{
    const float w = kCutoffScale * omega;
    const float g = std::min(kMaxFilterGain, w + kCutoffSquare * w * w);
    f.c = g + kCouplingScale * g * (1.0f - g);
    const float d = g - kResonanceCentre;
    const float d2 = d * d;
    f.k = ((kResonanceQuartic * d2 + kResonanceSquare) * d2 + kResonanceBase) * kResonanceScale * rho * (1.0f - g);
}

} // namespace Ysk::Z5M
