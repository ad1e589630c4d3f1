/*
 * Drives synth modules block by block in tests, records what they render and logs the events they
 * report. A SynthUnit owns one module and calls it directly, while a SynthPatchDriver runs modules
 * as parts of a patch with host streams and a voice pool. Both fill a stream record first, append
 * each block to a growing recording and hang an observer on the module that writes to their log.
 * The functions at the end measure such recordings.
 */
#include "tests/support/SynthPartRig.h"

#include "dsp/instruments/base/template/MidiProcessorHandler.h"
#include "dsp/instruments/base/template/Z5DaxSynthBase.h"
#include "tests/support/SpectrumAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Felu::Test {

using namespace Ysk::Z5M;

// ---- Log and observer ----

void SynthEventLog::add(const SynthEvent& e)
{
    // Counted outside the lock and also when the record list is full; a code outside the slots is
    // recorded but not counted.
    if (e.event >= 0 && e.event < kEventSlots)
        counts[e.event].fetch_add(1);
    {
        std::lock_guard<std::mutex> hold(lock);
        // Stops at the reserved capacity, so that push_back does not reallocate while a module is
        // reporting.
        if (records.size() < records.capacity())
            records.push_back(e);
    }
    // Outside the lock, so that the listener may read the log.
    if (listener)
        listener(e);
}

int SynthEventLog::count(int event) const
{
    return event >= 0 && event < kEventSlots ? counts[event].load() : 0;
}

std::vector<SynthEvent> SynthEventLog::events() const
{
    std::lock_guard<std::mutex> hold(lock);
    return records;
}

void SynthEventLog::clear()
{
    std::lock_guard<std::mutex> hold(lock);
    // Clearing keeps the capacity, which add() takes as its limit.
    records.clear();
    for (auto& c : counts)
        c.store(0);
}

void RecordingSynthObserver::notify(vqDSP*, int event, std::int64_t index, const void* data, int dataSize,
                                    float value)
{
    if (event != ObserverEvent::kParameterChanged && (event < ObserverEvent::kDescriptorChanged || event > 8))
        return;
    SynthEvent e;
    e.event = event;
    e.index = index;
    e.value = value;
    if (data != nullptr && dataSize == static_cast<int>(sizeof(std::int32_t)))
        std::memcpy(&e.data, data, sizeof(e.data));
    // Grants a voice request by writing 1 into the sender's own payload, which the sender can read
    // when notify returns. The copy in e.data was taken before, so the log keeps the value as it
    // was sent.
    if (event == ObserverEvent::kVoiceRequest && data != nullptr && log.isGranting()) {
        const std::uint32_t grant = 1;
        std::memcpy(const_cast<void*>(data), &grant, sizeof(grant));
        e.granted = true;
    }
    log.add(e);
}

// ---- Stream records and MIDI ----

void SynthStream::fill(vqStreamInfo& info, const Settings& s)
{
    info.setSampleRate(s.rate);
    info.blockSize = s.block;
    info.numInputs = 2;
    info.numOutputs = 2;
    // The direct path stores the tempo without going through setTempo; updateBeatRate follows for
    // both.
    if (s.tempoDirect)
        info.tempo = s.tempo;
    else
        info.setTempo(s.tempo);
    info.updateBeatRate();
    info.songPosition = s.songPosition;
    info.playing = s.playing ? 1 : 0;
}

Z5MidiEvent SynthMidi::noteOn(int key, int velocity, int frame, int transpose, float gain)
{
    Z5MidiEvent e;
    e.code = MidiEventCode::kNoteOn;
    e.data1 = static_cast<std::uint8_t>(key);
    e.data2 = static_cast<std::uint8_t>(velocity);
    e.frame = frame;
    e.word.transposition = transpose;
    e.gain = gain;
    return e;
}

Z5MidiEvent SynthMidi::noteOff(int key, int frame)
{
    Z5MidiEvent e;
    e.code = MidiEventCode::kNoteOff;
    e.data1 = static_cast<std::uint8_t>(key);
    e.frame = frame;
    return e;
}

Z5MidiEvent SynthMidi::controller(int number, int value, int frame)
{
    Z5MidiEvent e;
    e.code = MidiEventCode::kController;
    e.data1 = static_cast<std::uint8_t>(number);
    e.data2 = static_cast<std::uint8_t>(value);
    e.frame = frame;
    return e;
}

Z5MidiEvent SynthMidi::pitchBend(float value, int rangeUp, int rangeDown, int frame)
{
    Z5MidiEvent e;
    e.code = MidiEventCode::kPitchBend;
    // The data bytes carry the bend ranges, and the bend itself travels as a float in word.value
    // rather than as the 14-bit value of a MIDI message.
    e.data1 = static_cast<std::uint8_t>(rangeUp);
    e.data2 = static_cast<std::uint8_t>(rangeDown);
    e.frame = frame;
    e.word.value = value;
    return e;
}

Z5MidiEvent SynthMidi::channelPressure(int pressure, int frame)
{
    Z5MidiEvent e;
    e.code = MidiEventCode::kChannelPressure;
    e.data1 = static_cast<std::uint8_t>(pressure);
    e.frame = frame;
    return e;
}

Z5MidiEvent SynthMidi::keyPressure(int key, int pressure, int frame)
{
    Z5MidiEvent e;
    e.code = MidiEventCode::kPolyPressure;
    e.data1 = static_cast<std::uint8_t>(key);
    e.data2 = static_cast<std::uint8_t>(pressure);
    e.frame = frame;
    return e;
}

std::array<std::uint8_t, 3> SynthMidi::raw(std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    return {status, data1, data2};
}

// ---- One instrument ----

SynthUnit::SynthUnit(vqDSP* module, const SynthStream::Settings& settings)
    : blockSize(settings.block)
    , owned(module)
    , asTemplate(dynamic_cast<Z5DaxSynthBase*>(module))
    , buffers(2, settings.block)
{
    SynthStream::fill(info, settings);
    // Up to 1 << 20 = 1048576 frames, about 21.8 seconds at 48 kHz, are recorded without
    // reallocation.
    out.left.reserve(1 << 20);
    out.right.reserve(1 << 20);
    if (owned != nullptr) {
        // Set before prepare(), so that events sent while preparing are logged too.
        owned->setObserver(new RecordingSynthObserver(log));
        owned->prepare(&info);
    }
}

SynthUnit::~SynthUnit()
{
    delete owned;
}

std::uint64_t SynthUnit::block(int n)
{
    // A larger n is cut to the prepared size, which is also the length of the buffers, and not
    // split into several blocks.
    n = std::min(n, blockSize);
    if (asTemplate != nullptr && serviceBeforeBlocks)
        asTemplate->serviceVoices(n);
    // The module works in place on these buffers, so clearing them gives it silent input and
    // removes the last block's output.
    buffers.fill(0.0f);
    // Starts as silent, so the returned bit tells whether the module cleared it.
    std::uint64_t flags = ProcessFlags::kOutputSilent;
    owned->process(buffers.data(), buffers.data(), n, &flags, 0);
    out.left.insert(out.left.end(), buffers.channel(0), buffers.channel(0) + n);
    out.right.insert(out.right.end(), buffers.channel(1), buffers.channel(1) + n);
    return flags;
}

void SynthUnit::render(std::size_t frames)
{
    // Renders whole blocks, so the recording can pass the target: 1000 frames in blocks of 512
    // record 1024.
    const std::size_t target = out.left.size() + frames;
    while (out.left.size() < target)
        block(blockSize);
}

// ---- Patch driver ----

SynthPatchDriver::SynthPatchDriver(const SynthStream::Settings& settings, std::string fixtureFolder,
                                   std::uint64_t voiceBlockBytes)
    : blockSize(settings.block)
    , paths(fixtureFolder.empty() ? nullptr : std::make_unique<ScopedZ5PathHandler>(fixtureFolder))
    , cache(fixtureFolder.empty() ? nullptr : std::make_unique<content>())
    , voices(voiceBlockBytes, kPoolVoices)
    , patch(nullptr, &info, cache.get(), &voices, &streams)
{
    // The patch already holds the address of info, so the record is filled in place. Without a
    // fixture folder, paths and cache are null and the patch gets no content cache.
    SynthStream::fill(info, settings);
    streams.prepare(settings.block, 2);
    for (int c = 0; c < kChannels; ++c) {
        work.emplace_back(static_cast<std::size_t>(settings.block), 0.0f);
        hostOut.emplace_back(static_cast<std::size_t>(settings.block), 0.0f);
    }
    // process() writes through these stored pointers in every block, so the buffers must not be
    // resized afterwards.
    for (int c = 0; c < kChannels; ++c) {
        workPointers.push_back(work[static_cast<std::size_t>(c)].data());
        hostPointers.push_back(hostOut[static_cast<std::size_t>(c)].data());
    }
    out.left.reserve(1 << 20);
    out.right.reserve(1 << 20);
}

SynthPatchDriver::~SynthPatchDriver() = default;

vqDSP* SynthPatchDriver::insert(const char* typeName)
{
    const std::string text = std::string("<Z5Part Type=\"") + typeName + "\"/>";
    const int index = patch.getNumParts();
    if (!patch.insertPart(index, text.c_str(), static_cast<int>(text.size()), true))
        return nullptr;
    // A part can be inserted and still have no module; the answer is then null, as for a failed
    // insertion.
    vqDSP* module = patch.getPartModule(index);
    if (module != nullptr)
        module->setObserver(new RecordingSynthObserver(log));
    return module;
}

Z5DaxSynthBase* SynthPatchDriver::templatePart(int i)
{
    return dynamic_cast<Z5DaxSynthBase*>(patch.getPartModule(i));
}

bool SynthPatchDriver::midi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, int frame)
{
    // A frame other than 0 is sent as two bytes, high part first: frame 300 gives 300 / 128 = 2
    // and 300 % 128 = 44. The high byte has room for frames up to 32767.
    constexpr int kFrameRange = 128;
    if (frame == 0) {
        const std::uint8_t message[] = {status, data1, data2};
        return patch.handleMidi(message);
    }
    const std::uint8_t framed[] = {'p', status, data1, data2, static_cast<std::uint8_t>(frame / kFrameRange),
                                   static_cast<std::uint8_t>(frame % kFrameRange)};
    return patch.handleMidi(framed);
}

void SynthPatchDriver::block(int n)
{
    n = std::min(n, blockSize);
    for (int i = 0; i < patch.getNumParts(); ++i)
        if (Z5DaxSynthBase* synth = templatePart(i))
            synth->serviceVoices(n);
    for (auto& b : work)
        std::fill(b.begin(), b.end(), 0.0f);
    for (auto& b : hostOut)
        std::fill(b.begin(), b.end(), 0.0f);
    std::uint64_t flags = 0;
    // This block's frames of the host inputs, from the recording's end on (the buffers are made
    // once, so that a block without inputs allocates nothing).
    if (inputBlocks.size() != hostInput.size())
        inputBlocks.assign(hostInput.size(), std::vector<float>(static_cast<std::size_t>(blockSize), 0.0f));
    inputPointers.clear();
    for (std::size_t c = 0; c < hostInput.size(); ++c) {
        // The length of the recording is the read position in the host inputs, so both stay
        // aligned even after a short block, and clearing the recording starts the inputs again.
        // After 512 recorded frames, sample i is hostInput[c][512 + i], or 0 past the input's end.
        const std::size_t at = out.left.size();
        for (std::size_t i = 0; i < inputBlocks[c].size(); ++i)
            inputBlocks[c][i] = at + i < hostInput[c].size() ? hostInput[c][at + i] : 0.0f;
        inputPointers.push_back(inputBlocks[c].data());
    }
    // The streams must have the host buffers before the patch runs, and the outputs must be folded
    // before hostOut is recorded.
    streams.beginBlock(inputPointers.empty() ? nullptr : inputPointers.data(), hostPointers.data(), n, 0);
    patch.process(nullptr, workPointers.data(), n, &flags, 0);
    streams.foldOutputs(n, 0);
    out.left.insert(out.left.end(), hostOut[0].begin(), hostOut[0].begin() + n);
    out.right.insert(out.right.end(), hostOut[1].begin(), hostOut[1].begin() + n);
    // Moves on last, so that the patch processes the block with the position of its first frame.
    info.advancePosition(n);
}

void SynthPatchDriver::render(std::size_t frames)
{
    const std::size_t target = out.left.size() + frames;
    while (out.left.size() < target)
        block(blockSize);
}

void SynthPatchDriver::poisonVoiceBlocks(std::size_t offset)
{
    // NaN spreads through arithmetic, so a voice that reads memory it never set shows it in its
    // sound. Bytes below offset are kept, and memcpy allows an offset that is not aligned for a
    // float.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (std::uint64_t i = 0; i < voices.getCount(); ++i) {
        auto* bytes = reinterpret_cast<unsigned char*>(voices.getVoice(static_cast<int>(i)));
        for (std::size_t at = offset; at + sizeof(float) <= voices.getBlockSize(); at += sizeof(float))
            std::memcpy(bytes + at, &nan, sizeof(float));
    }
}

// ---- Checks ----

double synthPitch(const std::vector<float>& samples, double rate, std::size_t from, std::size_t size)
{
    // A stretch that passes the end answers 0 instead of being shortened. The size must be a power
    // of two for the FFT behind peakFrequency.
    if (from + size > samples.size())
        return 0.0;
    const std::vector<float> part(samples.begin() + static_cast<std::ptrdiff_t>(from),
                                  samples.begin() + static_cast<std::ptrdiff_t>(from + size));
    return peakFrequency(part, rate, size);
}

float synthPeak(const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    return peakAbs(samples, from, to);
}

double synthRmsDb(const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    return rmsDb(samples, from, to);
}

std::size_t synthSilentFrom(const std::vector<float>& samples, std::size_t from, float level)
{
    // Holds the index after the last sample louder than level: 0.5, 0, 0.2, 0 with level 0.1 gives
    // 3. It stays at from when nothing is louder, and reaches the size when the sound lasts to the
    // end.
    std::size_t last = from;
    for (std::size_t i = from; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > level)
            last = i + 1;
    return last;
}

int floodHandedNotes(SynthUnit& unit, Midi::MidiProcessorHandler& handler)
{
    constexpr int kFloodNotes = 300;
    constexpr int kFloodLowKey = 20;
    constexpr int kFloodKeys = 80;
    // The 300 notes cycle through keys 20 to 99, so keys 20 to 79 are struck four times and the
    // others three times.
    for (int i = 0; i < kFloodNotes; ++i)
        handler.noteOn(kFloodLowKey + i % kFloodKeys, 100, i, 1.0f);
    // Read before a block is processed, so starts that the block itself causes are not in the
    // answer, while starts logged before the call are.
    const int started = unit.log.started();
    unit.block(unit.blockSize);
    for (int k = kFloodLowKey; k < kFloodLowKey + kFloodKeys; ++k)
        handler.noteOff(k, 0);
    unit.render(48000 * 2);
    return started;
}

} // namespace Felu::Test
