/*
 * Plays a polyphonic synthesizer and adds its sound to the host's output block. process() first
 * serves waiting requests (voice cuts, loaded step presets), then renders voices and fading tails,
 * directly or at a lower internal rate with interpolation, and finally a click. handleMidi()
 * starts and releases the voices, which are freed after they have faded out during rendering.
 * setParameter() keeps a few derived values in step with the raw ones; choosing a step preset only
 * raises a state flag, idle() reads the file, and a later process() applies it.
 */
#include "dsp/voice-managed-synths/modernanalog/ModernAnalogV2.h"

#include "dsp/base/Z5Effect.h"
#include "dsp/effects/patch-parts/StepSequencerV2.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/host/Z5Patch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace {

namespace P = ModernAnalogV2Index;

constexpr std::uint8_t kMa2RawNoteOff = 0x80;
constexpr std::uint8_t kMa2RawNoteOn = 0x90;
constexpr std::uint8_t kMa2RawController = 0xB0;
constexpr int kMa2AllSoundOff = 120;
constexpr int kMa2AllNotesOff = 123;
constexpr float kMa2RateTolerance = 0.1f;
constexpr float kMa2ReferenceHz = 440.0f;
constexpr int kMa2ReferenceKey = 69;
constexpr float kMa2VelocityScale = 1.0f / 127.0f;
constexpr std::int32_t kMa2Released = 1;
// The step constants hold the highest step number, one less than the number of choices: 11 steps
// mean the twelve values 0 to 11.
constexpr int kMa2ShapeSteps = ModernAnalogV2Parameters::kShapes - 1;
constexpr int kMa2Filter2ModeSteps = 11;
constexpr int kMa2SpikeModeSteps = 2;
constexpr int kMa2GlideModeSteps = 3;

// Rounds a 0 to 1 position to a step: 0.5 with 11 steps gives 5.5 + 0.5 = 6. The clamp follows the
// cast, so v itself has to be finite.
int ma2Step(float v, int steps)
{
    const int s = static_cast<int>(v * static_cast<float>(steps) + 0.5f);
    return std::clamp(s, 0, steps);
}

float ma2Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

} // namespace

ModernAnalogV2::ModernAnalogV2(vqDSP_Parent* parent, vqStreamInfo* info)
    : vqDSP(parent, info),
      bufferLeft(std::make_unique<float[]>(kBufferSamples)),
      bufferRight(std::make_unique<float[]>(kBufferSamples))
{
    // The parameters are declared before prepare() runs, because prepare() plays every entry of
    // values back through setParameter().
    declareParameters(ModernAnalogV2Parameters::table(), ModernAnalogV2Parameters::kCount,
                      ModernAnalogV2Parameters::kCount);
    if (Z5Patch* host = Z5Patch::fromParent(parent)) {
        attach(host);
        // Asks whether the host's voice pool can hold this synth's voice state. startVoice()
        // refuses to play when the answer is no.
        poolFits = VoiceState::fits(host, "ModernAnalogV2");
    }
    ModernAnalogV2::prepare(info);
}

ModernAnalogV2::~ModernAnalogV2() = default;

float ModernAnalogV2::normaliseRate(float rate)
{
    if (std::fabs(rate - 88200.0f) <= kMa2RateTolerance || std::fabs(rate - 176400.0f) <= kMa2RateTolerance)
        return 44100.0f;
    if (std::fabs(rate - 96000.0f) <= kMa2RateTolerance)
        return 48000.0f;
    return rate;
}

// Returns the synth to silence and derives everything that depends on the stream. A null info
// stops after the silencing, so the rates and the output count of the last stream stay in force.
bool ModernAnalogV2::prepare(vqStreamInfo* info)
{
    // One pending sample, read index 0 and phase 0 belong together: the first resampled run
    // renders a fresh sample and begins to read at it.
    resamplePhase = 0.0;
    pendingCount = 1;
    readIndex = 0;
    releaseAll();
    std::fill_n(bufferLeft.get(), kBufferSamples, 0.0f);
    std::fill_n(bufferRight.get(), kBufferSamples, 0.0f);
    clickTarget = clickGain = clickPhase = 0.0f;
    clickCount = 0;
    clickRequest.store(0.0f, std::memory_order_relaxed);
    if (info == nullptr)
        return true;
    vqDSP::prepare(info);
    // A rate that is NaN, infinite, zero or negative is replaced here, since later code divides by
    // it.
    const float rate = std::isfinite(info->sampleRate) && info->sampleRate > 0.0f ? info->sampleRate
                                                                                  : vqStreamInfo::kDefaultSampleRate;
    hostRate = rate;
    sampleRate = normaliseRate(rate);
    resampling = sampleRate != hostRate ? 1 : 0;
    outputs = info->numOutputs;
    // Click length and step use the host rate, not the internal one, because renderClick() writes
    // straight into the host's block.
    clickLength = static_cast<std::int64_t>(kClickSeconds * hostRate);
    clickStep = kClickHz / hostRate;
    // The flag is up while the stored values are replayed. Without it, replaying a step value
    // would count as a change by hand and set the chosen preset back to 0.
    loading.store(1);
    for (int i = 0; i < ModernAnalogV2Parameters::kCount; ++i)
        setParameter(i, values[i]);
    loading.store(0);
    return true;
}

// Gathers the current choices on which the dynamic parameter types depend, so that a label or a
// preset name is formed from the present state.
ModernAnalogV2Parameters::TypeContext ModernAnalogV2::typeContext() const
{
    ModernAnalogV2Parameters::TypeContext c;
    c.shape[0] = shape[0];
    c.shape[1] = shape[1];
    c.filter2ModeStep = ma2Step(values[P::kFilter2Mode], kMa2Filter2ModeSteps);
    c.spikeMode = ma2Step(values[P::kSpikeEnvMode], kMa2SpikeModeSteps);
    c.glideMode = ma2Step(values[P::kGlideMode], kMa2GlideModeSteps);
    // One step makes this a switch: below 0.5 gives 0, from 0.5 on gives 1.
    c.glideTimeMode = ma2Step(values[P::kGlideTimeMode], 1);
    c.firstPresetBank[0] = bankIsA[0].load() != 0;
    c.firstPresetBank[1] = bankIsA[1].load() != 0;
    return c;
}

// A fixed parameter is answered from the table. A dynamic one gets its type chosen at each call,
// so the answer can change after a shape, mode or bank change.
const vqParameterInfo* ModernAnalogV2::getParameterInfo(int index)
{
    if (index < 0 || index >= ModernAnalogV2Parameters::kCount)
        return nullptr;
    if (!ModernAnalogV2Parameters::isDynamic(index))
        return ModernAnalogV2Parameters::table() + index;
    return descriptors.select(index, ModernAnalogV2Parameters::dynamicType(index, typeContext()));
}

const char* ModernAnalogV2::getOscillatorParameterLabel(int oscillator, int p) const
{
    if (oscillator < 0 || oscillator > 1)
        return nullptr;
    return ModernAnalogV2Parameters::shapeLabel(shape[oscillator], p);
}

float ModernAnalogV2::getParameter(int index)
{
    return index >= 0 && index < ModernAnalogV2Parameters::kCount ? vqDSP::getParameter(index) : 0.0f;
}

// Stores the value and refreshes what is derived from it, so that rendering need not decode
// parameters. Values are forced into 0 to 1, and NaN or infinity becomes 0.
void ModernAnalogV2::setParameter(int index, float value)
{
    if (index < 0 || index >= ModernAnalogV2Parameters::kCount)
        return;
    const float v = std::clamp(ma2Finite(value, 0.0f), 0.0f, 1.0f);
    vqDSP::setParameter(index, v);
    if (index == P::kShape1 || index == P::kShape2) {
        shape[index == P::kShape1 ? 0 : 1] = ma2Step(v, kMa2ShapeSteps);
    } else if (index >= P::kO1P1 && index < P::kO1P1 + ModernAnalogV2Parameters::kShapeParameters) {
        controls[0][index - P::kO1P1] = v;
    } else if (index >= P::kO2P1 && index < P::kO2P1 + ModernAnalogV2Parameters::kShapeParameters) {
        controls[1][index - P::kO2P1] = v;
    } else if (index == P::kLevel1) {
        // Squaring gives finer control at low settings: 0.5 becomes a gain of 0.25.
        level1 = v * v;
    } else if (index == P::kOsc1On) {
        osc1On = v >= 0.5f ? 1 : 0;
    }
    for (int which = 0; which < 2; ++which) {
        const int preset = which == 0 ? P::kMod1 : P::kMod2;
        // Position 0 means no preset, so only a value above it raises a request (state 1).
        if (index == preset && v > 0.0f) {
            // The file is read on the owner's idle thread, never here.
            presetState[which].store(1, std::memory_order_release);
        } else if (index >= kPresetBase[which] && index < kPresetBase[which] + ModernAnalogV2StepPresets::kValues
                   && !loading.load(std::memory_order_relaxed)) {
            // A hand-set step or loop leaves the preset behind.
            vqDSP::setParameter(preset, 0.0f);
        }
    }
}

// Copies a text of known size that may lack a terminator. The search ends at size or capacity,
// whichever is smaller, so with a capacity of 8 seven characters fit and eight are refused.
bool ModernAnalogV2::setText(char* field, int capacity, const void* data, std::int64_t size)
{
    if (data == nullptr || size <= 0)
        return false;
    const char* text = static_cast<const char*>(data);
    const std::int64_t reach = std::min<std::int64_t>(size, capacity);
    std::int64_t length = 0;
    while (length < reach && text[length] != '\0')
        ++length;
    // A text that does not fit with its terminator is refused; the field keeps its value.
    if (length >= capacity)
        return false;
    std::memcpy(field, text, static_cast<std::size_t>(length));
    field[length] = '\0';
    return true;
}

// Writes the current step values of one sequencer to a user file. Slot 0 becomes User A and slot 7
// User H; setData() admits no other slots.
void ModernAnalogV2::storeUserPreset(int which, int slot)
{
    char name[] = "User A";
    name[5] = static_cast<char>('A' + slot);
    std::string path;
    if (!ModernAnalogV2StepPresets::presetPath(contentFolder, bankName[which], name, path))
        return;
    float stored[ModernAnalogV2StepPresets::kValues];
    for (int i = 0; i < ModernAnalogV2StepPresets::kValues; ++i)
        stored[i] = values[kPresetBase[which] + i];
    ModernAnalogV2StepPresets::write(path.c_str(), stored);
}

// Takes a request from state 1 to 3 (reading), then to 2 (ready for process()) or 0 (nothing
// usable). The compare-and-exchange at the start makes the call do nothing if no request is
// waiting.
void ModernAnalogV2::loadStepPreset(int which)
{
    int expected = 1;
    if (!presetState[which].compare_exchange_strong(expected, 3, std::memory_order_acq_rel))
        return;
    const int preset = which == 0 ? P::kMod1 : P::kMod2;
    ModernAnalogV2Parameters::TypeContext c = typeContext();
    char name[ModernAnalogV2Parameters::kLabelSize * 2] = {};
    // The preset is stored as a position only. Its file name is the text the parameter type
    // displays for that position, which depends on the selected bank.
    ModernAnalogV2Parameters::dynamicType(preset, c)->formatValue(name, sizeof name, values[preset]);
    std::string path;
    presetValues[which] = ModernAnalogV2StepPresets::Values{};
    // All three conditions must hold: a path could be built, the file was read, and it contained
    // at least one value.
    const bool read = ModernAnalogV2StepPresets::presetPath(contentFolder, bankName[which], name, path)
                      && ModernAnalogV2StepPresets::read(path.c_str(), presetValues[which])
                      && presetValues[which].count > 0;
    // A newer request (state 1 again) stays for the next idle; otherwise hand over or drop.
    expected = 3;
    presetState[which].compare_exchange_strong(expected, read ? 2 : 0, std::memory_order_acq_rel);
}

void ModernAnalogV2::idle()
{
    for (int which = 0; which < 2; ++which)
        if (presetState[which].load(std::memory_order_acquire) == 1)
            loadStepPreset(which);
}

// Takes a message by id. Only the two preset loading ids return true; the others return false even
// when they were carried out, so the result does not report success. Payloads must have the exact
// expected size and are copied out with memcpy, which makes their alignment irrelevant.
bool ModernAnalogV2::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    const auto word = [&](std::int64_t bytes) { return data != nullptr && size == bytes; };
    switch (id) {
    case kPresetLoadingId: loading.store(1); return true;
    case kPresetLoadedId: loading.store(0); return true;
    case kContentFolderId: {
        // The text passes through a local buffer first, so an empty folder name cannot replace the
        // current one.
        char text[kFolderSize];
        if (setText(text, kFolderSize, data, size) && text[0] != '\0')
            std::memcpy(contentFolder, text, sizeof contentFolder);
        return false;
    }
    case kBank1Id:
    case kBank2Id: {
        const int which = id == kBank1Id ? 0 : 1;
        if (setText(bankName[which], kBankSize, data, size)) {
            bankIsA[which].store(std::strcmp(bankName[which], "Bank A") == 0 ? 1 : 0);
            const int preset = which == 0 ? P::kMod1 : P::kMod2;
            // The same position names another file in another bank, so storing the preset value
            // again raises a new read request if a preset is selected.
            setParameter(preset, values[preset]);
        }
        return false;
    }
    case kStoreUserPreset1Id:
    case kStoreUserPreset2Id:
        if (word(sizeof(std::int32_t))) {
            std::int32_t slot = 0;
            std::memcpy(&slot, data, sizeof slot);
            if (slot >= 0 && slot < 8)
                storeUserPreset(id == kStoreUserPreset1Id ? 0 : 1, slot);
        }
        return false;
    case kSeqControl1Id:
    case kSeqControl2Id:
    case kSeqNoteId:
    case kSeqVelocityId:
    case kSeqGateId:
        if (word(sizeof(float))) {
            float v = 0.0f;
            std::memcpy(&v, data, sizeof v);
            const int k = id == kSeqControl1Id ? 0 : id == kSeqControl2Id ? 1 : id == kSeqNoteId ? 2 : id == kSeqVelocityId ? 3 : 4;
            if (std::isfinite(v))
                seqInput[k].store(v, std::memory_order_relaxed);
        }
        return false;
    case kSeqLegatoId:
        if (word(1))
            seqLegato.store(*static_cast<const std::uint8_t*>(data) != 0 ? 1 : 0, std::memory_order_relaxed);
        return false;
    case kSeqSmooth1Id:
    case kSeqSmooth2Id:
        if (word(sizeof(float))) {
            float hz = 0.0f;
            std::memcpy(&hz, data, sizeof hz);
            if (std::isfinite(hz) && hz >= 0.0f) {
                // Converts the smoothing frequency to a fraction of the control rate: the
                // coefficient is meant for one step per kControlPeriod samples. The limit is
                // applied before the coefficient is computed.
                const float x = std::min(kSmoothLimit, hz * static_cast<float>(kControlPeriod) / sampleRate);
                seqSmoothCoef[id == kSeqSmooth1Id ? 0 : 1].store(Z5Effect::onePoleCoefficient(x), std::memory_order_relaxed);
            }
        }
        return false;
    case kSequencerId:
        // Here data is itself the sequencer pointer, not the address of one; size merely confirms
        // the pointer width. serveRequests() dereferences it in every block, so the object has to
        // live until the pointer is replaced or cleared.
        if (size == static_cast<std::int64_t>(sizeof(void*)))
            sequencer.store(data, std::memory_order_release);
        return false;
    case kPartEntryId:
        // A new part array: a sequencer still present announces itself again after its idle.
        sequencer.store(nullptr, std::memory_order_release);
        return false;
    // A counter rather than a flag, so two requests arriving within one block cut two voices.
    case kCutVoiceId: cutRequests.fetch_add(1, std::memory_order_acq_rel); return false;
    case kClickId:
        if (word(2 * sizeof(float))) {
            float v[2] = {};
            std::memcpy(v, data, sizeof v);
            // The payload holds the accent first and the level second.
            requestClick(v[1], v[0] > 0.5f);
        }
        return false;
    default: return false;
    }
}

// Answers point into members of this object, so a caller should copy the value before it asks
// again. An unknown id gives null with size 0.
void* ModernAnalogV2::getData(std::uint32_t id, std::int64_t* size)
{
    const auto answer = [&](void* p, std::int64_t bytes) {
        if (size != nullptr)
            *size = bytes;
        return p;
    };
    if (id == kVoiceCountId) {
        voiceAnswer = voiceCount.load(std::memory_order_relaxed);
        return answer(&voiceAnswer, sizeof voiceAnswer);
    }
    if (id == kAcceptsId)
        return answer(&acceptsAnswer, sizeof acceptsAnswer);
    if (id == kTrace1Id || id == kTrace2Id) {
        // The voice's trace writer comes with the full voice; until then the copy stays at rest.
        if (voiceCount.load(std::memory_order_relaxed) == 0)
            return nullptr;
        return answer(traceCopy, sizeof traceCopy);
    }
    if (id == kStep1Id || id == kStep2Id) {
        stepAnswer = 0;
        return answer(&stepAnswer, sizeof stepAnswer);
    }
    if (id >= kFirstDisplayId && id <= kLastDisplayId) {
        displayAnswer = voiceCount.load(std::memory_order_relaxed) == 0
                            ? 0.0f
                            : display[id - kFirstDisplayId].load(std::memory_order_relaxed);
        return answer(&displayAnswer, sizeof displayAnswer);
    }
    return answer(nullptr, 0);
}

// Gives the larger absolute value of the two channels, or 0 for a bad index or a finished tail.
float ModernAnalogV2::getTailLevel(int tail) const
{
    if (tail < 0 || tail >= kTails || tails[tail].done)
        return 0.0f;
    return std::max(std::fabs(tails[tail].left), std::fabs(tails[tail].right));
}

// Frees the voice with the lowest level at once and lets its last output fade as a tail, since a
// sudden jump to zero would click. If levels are equal, the first voice in the list goes.
void ModernAnalogV2::cutQuietestVoice()
{
    Z5Voice* quietest = nullptr;
    for (Z5Voice* voice = voices; voice != nullptr; voice = voice->nextOfOwner)
        if (quietest == nullptr || voice->level < quietest->level)
            quietest = voice;
    if (quietest == nullptr)
        return;
    Tail& tail = tails[kFirstCutTail + tailIndex];
    // Added rather than assigned, because the ring of cut tails may have come round to a slot that
    // is still fading.
    tail.left += quietest->lastLeft;
    tail.right += quietest->lastRight;
    tail.coefficient = kTailDecay;
    tail.done = 0;
    // The mask wraps the index correctly only while kCutTails is a power of two.
    tailIndex = (tailIndex + 1) & (kCutTails - 1);
    unlink(quietest);
    freeVoice(quietest);
}

// Runs at the start of each block, so that cuts and preset values are in place before any sample
// is rendered.
void ModernAnalogV2::serveRequests()
{
    for (int n = cutRequests.exchange(0, std::memory_order_acq_rel); n > 0; --n)
        cutQuietestVoice();
    for (int which = 0; which < 2; ++which) {
        int expected = 2;
        if (!presetState[which].compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
            continue;
        // The values come from a file, not from the user's hand. The flag keeps setParameter()
        // from clearing the preset they belong to.
        loading.store(1);
        const ModernAnalogV2StepPresets::Values& loaded = presetValues[which];
        // Steps that the file did not contain keep their present value.
        for (int i = 0; i < ModernAnalogV2StepPresets::kValues; ++i)
            if (loaded.present[i])
                setParameter(kPresetBase[which] + i, loaded.value[i]);
        loading.store(0);
    }
    if (const void* s = sequencer.load(std::memory_order_acquire))
        sequencerRunning = static_cast<const StepSequencerV2*>(s)->isRunning() ? 1 : 0;
    else
        sequencerRunning = 0;
}

// Multiplies each tail by its coefficient for every frame and adds it to the block, continuing
// from the last sample of the cut voice. A tail that is below the threshold on both channels is
// reset, which also frees its slot from further work.
void ModernAnalogV2::renderTails(float* left, float* right, std::int64_t frames)
{
    for (Tail& t : tails) {
        if (t.done)
            continue;
        if (std::fabs(t.left) < kTailSilent && std::fabs(t.right) < kTailSilent) {
            t = Tail{};
            continue;
        }
        for (std::int64_t i = 0; i < frames; ++i) {
            t.left *= t.coefficient;
            t.right *= t.coefficient;
            left[i] += t.left;
            right[i] += t.right;
        }
        if (std::fabs(t.left) < kTailSilent && std::fabs(t.right) < kTailSilent)
            t = Tail{};
    }
}

void ModernAnalogV2::countVoices()
{
    int n = 0;
    for (Z5Voice* voice = voices; voice != nullptr; voice = voice->nextOfOwner)
        ++n;
    voiceCount.store(n, std::memory_order_relaxed);
}

// Packs level and accent into one atomic float: the size is the loudness, a negative sign means
// accent. Since 0 stands for no request, a click of level 0 is dropped. The level is squared, so
// 0.5 gives a quarter of kClickScale.
void ModernAnalogV2::requestClick(float level, bool accent)
{
    const float clamped = std::clamp(ma2Finite(level, 0.0f), 0.0f, 1.0f);
    const float l = kClickScale * clamped * clamped;
    if (l > 0.0f)
        clickRequest.store(accent ? -l : l, std::memory_order_release);
}

// Starts a voice from a note event. The message has to point to a complete Z5MidiEvent, because
// that many bytes are copied. A note is dropped if the pool does not fit or has no voice to give.
void ModernAnalogV2::startVoice(const std::uint8_t* message)
{
    if (!poolFits)
        return;
    Z5MidiEvent e;
    std::memcpy(&e, message, sizeof e);
    Z5Voice* voice = allocateVoice(0, nullptr);
    if (voice == nullptr)
        return;
    Voice* v = VoiceState::reset(voice);
    voice->state = Z5Voice::kStarted;
    voice->level = Z5Voice::kNewVoiceLevel;
    v->note = e.data1;
    v->velocity = e.data2;
    v->transposition = e.word.transposition;
    v->fineTranspose = ma2Finite(e.fineTranspose, 0.0f);
    v->gain = ma2Finite(e.gain, 0.0f);
    v->shape = shape[0];
    const float semitones = static_cast<float>(e.data1 + e.word.transposition - kMa2ReferenceKey) + v->fineTranspose;
    // Equal temperament around key 69 at 440 Hz: key 81 without transposition is 12 semitones up
    // and gives 880 Hz.
    v->frequency = kMa2ReferenceHz * std::exp2(semitones / 12.0f);
    v->amplitude = static_cast<float>(e.data2) * kMa2VelocityScale * v->gain;
    // A factor of 1 holds the amplitude steady until a release replaces it with kReleaseDecay.
    v->decay = 1.0f;
    ModernAnalogOscillator& o = v->oscillator;
    o.init(1, v->shape, ModernAnalogOscillator::kSquareDown1, ModernAnalogOscillator::kFmOff, false,
           ModernAnalogOscillator::kPink, false, v->factor, sampleRate, values[P::kInitPhase1], v->frequency);
    // The shape controls are handed over once, at the start of the note, so moving them later
    // affects new notes only. Level and on/off are read during rendering and reach sounding voices
    // as well.
    o.setShape(controls[0][0]);
    o.setSkew(controls[0][1]);
    o.setSweepRatio(controls[0][2]);
    o.setSweepAmount(controls[0][3]);
    o.setDrive(controls[0][4]);
    o.setCrush(controls[0][5]);
}

// Releases every voice that plays this note, since the same key may have been struck more than
// once. Voices stay in the list and fade; renderVoices() frees them later.
void ModernAnalogV2::releaseNote(int note)
{
    for (Z5Voice* voice = voices; voice != nullptr; voice = voice->nextOfOwner) {
        Voice& v = *VoiceState::of(voice);
        if (v.note == note && !v.released) {
            v.released = kMa2Released;
            v.decay = kReleaseDecay;
            voice->state = kMa2Released;
        }
    }
}

// Both all-sound-off and all-notes-off end here, and both let the voices fade with the release
// decay instead of cutting them.
void ModernAnalogV2::stopAll()
{
    for (Z5Voice* voice = voices; voice != nullptr; voice = voice->nextOfOwner) {
        Voice& v = *VoiceState::of(voice);
        v.released = kMa2Released;
        v.decay = kReleaseDecay;
        voice->state = kMa2Released;
    }
}

bool ModernAnalogV2::handleMidi(const std::uint8_t* message)
{
    // Messages with a nonzero low nibble in the first byte are left unhandled.
    if (message == nullptr || (message[0] & 0x0F) != 0)
        return false;
    switch (message[0]) {
    case MidiEventCode::kNoteOn: startVoice(message); return true;
    case MidiEventCode::kNoteOff:
    case kMa2RawNoteOn:
    case kMa2RawNoteOff: releaseNote(message[1]); return true;
    case MidiEventCode::kPitchBend: return true;
    case MidiEventCode::kController:
    case kMa2RawController:
        if (message[1] == kMa2AllSoundOff || message[1] == kMa2AllNotesOff)
            stopAll();
        return true;
    default: return false;
    }
}

// Adds one voice to both channels and returns true once it can be freed: it has been released and
// its amplitude is no longer above kEndAmplitude.
bool ModernAnalogV2::renderVoice(Z5Voice* voice, float* left, float* right, std::int64_t frames)
{
    Voice& v = *VoiceState::of(voice);
    const float gain = osc1On ? level1 * kVoiceGain : 0.0f;
    float amplitude = v.amplitude;
    float last = 0.0f;
    for (std::int64_t i = 0; i < frames; ++i) {
        ModernAnalogOscillatorOutputs o;
        int sync = -1;
        float syncPhase = 0.0f;
        const float* fm = nullptr;
        const float* ring = nullptr;
        v.oscillator.render(o, v.frequency, sync, syncPhase, fm, ring);
        // A NaN or infinite oscillator sample is replaced by silence, so it cannot spread into the
        // mix or into the tail built from lastLeft and lastRight.
        last = std::isfinite(o.main) ? o.main * amplitude * gain : 0.0f;
        left[i] += last;
        right[i] += last;
        amplitude *= v.decay;
    }
    v.amplitude = amplitude;
    voice->lastLeft = voice->lastRight = last;
    // The level combines state, priority and amplitude, so cutQuietestVoice() does not compare
    // loudness alone.
    voice->level = static_cast<float>(voice->state) + voice->priority + amplitude;
    // The negated comparison also ends a released voice whose amplitude has become NaN.
    return v.released != 0 && !(amplitude > kEndAmplitude);
}

void ModernAnalogV2::renderVoices(float* left, float* right, std::int64_t frames, std::uint64_t* flags)
{
    if (voices == nullptr || frames <= 0)
        return;
    if (flags != nullptr)
        *flags &= ~ProcessFlags::kOutputSilent;
    Z5Voice* voice = voices;
    while (voice != nullptr) {
        // The link is read before rendering, because the voice may be unlinked and freed in this
        // pass.
        Z5Voice* following = voice->nextOfOwner;
        if (renderVoice(voice, left, right, frames)) {
            unlink(voice);
            freeVoice(voice);
        }
        voice = following;
    }
}

// Renders voices and tails at the internal rate and interpolates them up to the host rate. The
// first loop counts the internal samples needed, and the last one walks through the same phases to
// read them, so both must wrap in the same way.
void ModernAnalogV2::processResampled(float** out, std::int64_t frames, std::int64_t offset, std::uint64_t* flags)
{
    const double r = static_cast<double>(sampleRate) / static_cast<double>(hostRate);
    // The internal samples this run needs.
    std::int64_t m = pendingCount;
    double x = resamplePhase;
    // With r = 0.5 (96000 to 48000), phase 0, one pending sample and 4 frames, the phase wraps
    // once within the run, so m is 2. The wrap on the last frame belongs to the next run and is
    // carried in pendingCount.
    for (std::int64_t i = 0; i < frames; ++i) {
        x += r;
        if (i + 1 < frames) {
            if (x >= 1.0) {
                x -= 1.0;
                ++m;
            }
        } else {
            pendingCount = x >= 1.0 ? 1 : 0;
        }
    }
    float* bl = bufferLeft.get();
    float* br = bufferRight.get();
    m = std::min<std::int64_t>(m, kBufferSamples - kKeptSamples);
    lastInternal = static_cast<std::int32_t>(m);
    if (m >= 1) {
        // New samples go behind the kept ones. They are cleared first because the renderers add to
        // the buffer.
        std::fill_n(bl + kKeptSamples, m, 0.0f);
        std::fill_n(br + kKeptSamples, m, 0.0f);
        renderVoices(bl + kKeptSamples, br + kKeptSamples, m, flags);
        renderTails(bl + kKeptSamples, br + kKeptSamples, m);
    }
    float* left = out[0] + offset;
    float* right = out[1] + offset;
    std::int64_t k = readIndex;
    double t = resamplePhase;
    for (std::int64_t i = 0; i < frames; ++i) {
        // The interpolation reaches back three samples, so base must be at least 3.
        const std::int64_t base = std::clamp<std::int64_t>(kKeptSamples + k, 3, kBufferSamples - 1);
        const float tf = static_cast<float>(t);
        for (int c = 0; c < 2; ++c) {
            const float* b = c == 0 ? bl : br;
            const float y0 = b[base - 3];
            const float y1 = b[base - 2];
            const float y2 = b[base - 1];
            const float y3 = b[base];
            // A cubic through four samples that yields y1 at tf = 0 and approaches y2 at tf = 1.
            // Since y3 is the newest sample, the output runs two internal samples behind it.
            const float y = y1 + tf * (0.5f * (y2 - y0)
                                       + tf * (y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3
                                               + tf * (1.5f * (y1 - y2) + 0.5f * (y3 - y0))));
            (c == 0 ? left : right)[i] += y;
        }
        t += r;
        if (i + 1 < frames) {
            if (t >= 1.0) {
                t -= 1.0;
                ++k;
            }
        } else if (t >= 1.0) {
            // Prepares the next run's start: 0 reads the first newly rendered sample, -1 the last
            // kept one. This matches the pendingCount of 1 or 0 left by the counting loop.
            t -= 1.0;
            k = 0;
        } else {
            k = -1;
        }
    }
    // The last five internal samples open the next run.
    if (m >= 1) {
        for (int c = 0; c < 2; ++c) {
            float* b = c == 0 ? bl : br;
            // The two ranges overlap when m is smaller than kKeptSamples, so memcpy would not do.
            std::memmove(b, b + m, sizeof(float) * kKeptSamples);
        }
    }
    readIndex = static_cast<std::int32_t>(k);
    resamplePhase = t;
}

// Produces a square wave whose gain glides to zero after clickLength frames. With a null output
// the phase, gain and count still advance, so the click ends on time.
void ModernAnalogV2::renderClick(float* out, std::int64_t frames)
{
    for (std::int64_t i = 0; i < frames; ++i) {
        if (out != nullptr)
            out[i] = clickPhase > 0.5f ? clickGain : -clickGain;
        clickPhase += clickStep;
        if (clickPhase > 1.0f)
            clickPhase -= 1.0f;
        if (clickCount + i + 1 >= clickLength)
            clickTarget = 0.0f;
        clickGain += (clickTarget - clickGain) * kClickGlide;
    }
    clickCount += frames;
    // The glide only approaches zero, so the click is ended once it falls below a fixed share of
    // its starting level.
    if (clickGain < kClickStopShare * clickLevel)
        clickGain = 0.0f;
}

// Renders one block. Voices and tails are added to what the first two outputs already hold, while
// the click overwrites its own output.
void ModernAnalogV2::process(float**, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (out == nullptr || out[0] == nullptr || out[1] == nullptr || numFrames <= 0)
        return;
    serveRequests();
    if (resampling) {
        // Runs the buffers can hold, whatever the block's length.
        for (std::int64_t done = 0; done < numFrames; done += kResampleChunk)
            processResampled(out, std::min<std::int64_t>(kResampleChunk, numFrames - done), offset + done, flags);
    } else {
        renderVoices(out[0] + offset, out[1] + offset, numFrames, flags);
        renderTails(out[0] + offset, out[1] + offset, numFrames);
        lastInternal = static_cast<std::int32_t>(numFrames);
    }
    // Counted after rendering, so voices that were freed in this block are no longer included.
    countVoices();
    // The exchange takes the request and clears it in one step. Of several clicks requested within
    // a block, the last one stored is heard.
    const float request = clickRequest.exchange(0.0f, std::memory_order_acquire);
    if (request != 0.0f) {
        clickLevel = std::fabs(request);
        clickTarget = clickGain = clickLevel;
        clickPhase = 0.0f;
        clickCount = 0;
        // An accent doubles the step and so sounds an octave higher.
        clickStep = (request < 0.0f ? 2.0f : 1.0f) * kClickHz / hostRate;
    }
    if (clickGain > 0.0f) {
        // Only a third output takes the click; with fewer it runs silently to its end.
        float* clickOut = outputs > kClickChannel && out[kClickChannel] != nullptr ? out[kClickChannel] + offset : nullptr;
        renderClick(clickOut, numFrames);
        if (flags != nullptr)
            *flags &= ~(ProcessFlags::kInputSilent | ProcessFlags::kOutputsInvalid);
    }
    if (voices != nullptr && flags != nullptr)
        *flags &= ~(ProcessFlags::kInputSilent | ProcessFlags::kOutputsInvalid);
}

} // namespace Ysk::Z5M
