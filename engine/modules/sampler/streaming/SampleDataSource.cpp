/*
 * Feeds interleaved float frames to a player from three stores, with all start, end, loop,
 * crossfade and reverse logic in the shared base class. A store supplies `seek`, `seekRelative`
 * and `readFrames`, and these must keep `position` in step with the frames consumed, because the
 * loop code computes wraps and fades from it. `open` comes first; for the two stores with metadata
 * it also sets `startFrame` and `endFrame`, which `setLoop` then uses to bound the loop. After
 * that `readLooped` picks reverse, plain or looped reading and pads what it could not fill with
 * silence.
 */
#include "engine/modules/sampler/streaming/SampleDataSource.h"

#include "dsp/base/math/DspMath.h"
#include "engine/content/VorExpansion.h"
#include "engine/modules/sampler/files/InMemorySampleData.h"
#include "engine/modules/sampler/files/InMemorySampleDataRegistry.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "engine/modules/sampler/files/WavReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace Vor {

namespace {


// `from` and `to` count frames, not samples; an empty or inverted range writes nothing, so callers
// can pass a full read without checking.
void zeroFrames(float* buffer, std::uint64_t from, std::uint64_t to, std::uint32_t channels)
{
    if (to > from)
        std::fill(buffer + from * channels, buffer + to * channels, 0.0f);
}

} // namespace

// ---- Base

SampleDataSource::~SampleDataSource() = default;

// Refuses decoded data by default, so a store that cannot play from memory reports failure.
bool SampleDataSource::open(std::shared_ptr<InMemorySampleData>)
{
    return false;
}

float SampleDataSource::getSampleRate() const
{
    const SampleMetaData* m = getMetaData();
    return m != nullptr ? static_cast<float>(m->sampleRate) : kDefaultSampleRate;
}

std::uint32_t SampleDataSource::getNumChannels() const
{
    const SampleMetaData* m = getMetaData();
    // A record with zero channels counts as one, since `applyCrossfade` divides its scratch size
    // by this value.
    return m != nullptr ? std::max<std::uint32_t>(m->numChannels, 1) : 1;
}

std::int64_t SampleDataSource::getNumFrames() const
{
    const SampleMetaData* m = getMetaData();
    return m != nullptr ? m->numFrames : 0;
}

std::int64_t SampleDataSource::getRootKey() const
{
    // -1 stands for no override; any other value, 0 included, wins over the metadata.
    if (rootKeyOverride != -1)
        return rootKeyOverride;
    const SampleMetaData* m = getMetaData();
    return m != nullptr ? m->getRootKey() : 0;
}

std::int32_t SampleDataSource::getTuneCents() const
{
    const SampleMetaData* m = getMetaData();
    return m != nullptr ? m->tuneCents : 0;
}

float SampleDataSource::getPeak() const
{
    const SampleMetaData* m = getMetaData();
    return m != nullptr ? m->peak : 0.0f;
}

bool SampleDataSource::isNormalized() const
{
    const SampleMetaData* m = getMetaData();
    return m != nullptr && m->normalize;
}

void SampleDataSource::close() {}

void SampleDataSource::setLoop(int index)
{
    // Equal start and end make `readLooped` take its plain path, so zeroing all three fields is
    // enough to switch looping off.
    if (index == -1) {
        loopStart = loopEnd = crossfadeLength = 0;
        return;
    }
    const SampleMetaData* m = getMetaData();
    if (m == nullptr)
        return;
    m->getLoopRange(index, loopStart, loopEnd);
    loopStart = std::max<std::int64_t>(loopStart, 0); // content may give a negative start
    // `loopEnd` is the last frame played in the loop, not one past it: with `endFrame` 800 a loop
    // end of 1000 becomes 799. This relies on `open` having set `endFrame` beforehand.
    if (loopEnd >= static_cast<std::int64_t>(endFrame))
        loopEnd = static_cast<std::int64_t>(endFrame) - 1;
    if (m->useSlicedLoops) {
        crossfadeLength = m->getSlicedLoopCrossfade(index);
        crossfadeShape = m->getSlicedLoopMode(index);
    } else {
        crossfadeLength = m->getLoopCrossfade(index);
        crossfadeShape = m->getLoopMode(index);
    }
    // The crossfade blends with frames before the loop's start: never before frame 0.
    crossfadeLength = std::clamp<std::int64_t>(crossfadeLength, 0, loopStart);
    // A loop that ends before the playable range or before its own start collapses to zero length,
    // which plays as no loop. With `endFrame` 0 the line above gives -1, which also lands here.
    if (loopEnd < static_cast<std::int64_t>(startFrame) || loopEnd < loopStart) {
        loopEnd = loopStart;
        crossfadeLength = 0;
    }
}

// Blends the tail of a block just read with the frames that lead up to the loop start, so the jump
// back is smooth. It must run right after the read, while `position` is one past the block's last
// frame. Example: loop 1000 to 5000, length 100, a 64-frame block ending at position 4950. The
// fade starts at 4900, so `over` and `count` are 50, the first 14 frames stay as they are, and the
// last 50 mix with frames from 900 on, with `t` running from 0 to 0.49.
void SampleDataSource::applyCrossfade(float* block, std::uint64_t frames)
{
    const std::int64_t length = crossfadeLength;
    // Saved because the reads below move `position`; it is also where the source is put back at
    // the end.
    const auto pos = static_cast<std::int64_t>(position);
    if (length <= 0 || frames == 0 || pos <= loopEnd - length)
        return;
    const std::int64_t over = pos - (loopEnd - length);
    const std::int64_t count = std::min<std::int64_t>(over, static_cast<std::int64_t>(frames));
    const std::uint32_t channels = getNumChannels();
    // The stack scratch holds samples, so its capacity in frames shrinks with the channel count:
    // 2048 frames for stereo. Longer fades go round the loop in several batches.
    const std::int64_t batchFrames = std::max<std::int64_t>(kScratchSamples / channels, 1);
    const float step = 1.0f / static_cast<float>(length);
    float scratch[kScratchSamples];

    float* target = block + (static_cast<std::int64_t>(frames) - count) * channels;
    for (std::int64_t done = 0; done < count;) {
        const std::int64_t batch = std::min(batchFrames, count - done);
        // `over - count` is how much of the fade earlier blocks already covered, so a fade split
        // over blocks resumes at the right source frame and the right `t`.
        const std::int64_t from = loopStart - length + (over - count) + done;
        seek(static_cast<std::uint64_t>(std::max<std::int64_t>(from, 0)));
        const std::uint64_t got = readFrames(scratch, static_cast<std::uint32_t>(batch));
        // After a short read the rest of the scratch holds stale stack values; zeroing it makes
        // the blend fade towards silence instead.
        zeroFrames(scratch, got, static_cast<std::uint64_t>(batch), channels);
        for (std::int64_t i = 0; i < batch; ++i) {
            const float t = static_cast<float>(over - count + done + i) * step;
            float* f = target + (done + i) * channels;
            const float* s = scratch + i * channels;
            for (std::uint32_t c = 0; c < channels; ++c) {
                if (crossfadeShape == kShapeLinear) {
                    f[c] = s[c] * t + f[c] * (1.0f - t);
                } else if (crossfadeShape == kShapeEqualPower) {
                    // Sine and cosine come from short Taylor polynomials: 1 - x²/2 + x⁴/24 and x -
                    // x³/6 + x⁵/120. At `t` 0.5 both gains are about 0.707; at `t` 1 they are
                    // about 1.005 and 0.02, so the ends are close but not exact. A shape that is
                    // neither linear nor equal power leaves the block unblended.
                    const auto theta = static_cast<float>(static_cast<double>(t) * Ysk::Z5M::DspMath::kHalfPiDouble);
                    const float t2 = theta * theta;
                    const float cosPart = (t2 / -12.0f + 1.0f) * (t2 * -0.5f) + 1.0f;
                    const float sinPart = ((t2 * -0.05f + 1.0f) * (t2 / -6.0f) + 1.0f) * theta;
                    f[c] = s[c] * sinPart + f[c] * cosPart;
                }
            }
        }
        done += batch;
    }
    // Without this the next read would go on from the lead-in frames before the loop start.
    seek(static_cast<std::uint64_t>(pos));
}

// Reads up to the loop end, wraps and goes on until `n` frames are written or the source runs dry.
// Once a whole cycle is in the output, the rest is copied from there. The caller ensures that
// `loopEnd` is above `loopStart`, so `cycle` is at least 2.
std::uint64_t SampleDataSource::readLoopedForward(float* out, std::uint64_t n)
{
    const std::uint32_t channels = getNumChannels();
    const auto limitByEnd = [this](std::uint64_t count) {
        // An `endFrame` of 0 means the end is unknown, so the read is not limited; a position at
        // or past a known end yields 0 frames.
        if (endFrame == 0)
            return count;
        return std::min(count, endFrame > position ? endFrame - position : 0);
    };
    const auto end = static_cast<std::uint64_t>(loopEnd);
    // The block stops short of the wrap, so one read does; it may still reach into the crossfade
    // zone.
    if (position + n <= end) {
        const std::uint64_t k = readFrames(out, static_cast<std::uint32_t>(limitByEnd(n)));
        applyCrossfade(out, k);
        return k;
    }
    // The end frame belongs to the loop, hence the extra one: a loop from 0 to 99 has a cycle of
    // 100 frames.
    const std::uint64_t cycle = end + 1 - static_cast<std::uint64_t>(loopStart);
    std::uint64_t total = 0;
    std::uint64_t k = 0;
    for (;;) {
        std::uint64_t count = n;
        // Stops the read exactly at the wrap point. A position already beyond the loop is not cut
        // here and plays on towards `endFrame`.
        if (position <= end + 1)
            count = std::min(count, end + 1 - position);
        count = limitByEnd(count);
        k = readFrames(out, static_cast<std::uint32_t>(count));
        applyCrossfade(out, k);
        total += k;
        out += k * channels;
        // When the block ends exactly at the wrap point, no seek happens yet; the next call reads
        // 0 frames there first and then wraps.
        if (k == n)
            return total;
        n -= k;
        if (total >= cycle)
            break;
        // The wrap is tested before the empty read, because 0 frames at this point is normal and
        // only elsewhere means that the source has ended.
        if (position == end + 1)
            seek(static_cast<std::uint64_t>(loopStart));
        else if (k == 0)
            return total;
    }
    // Short loop: repeat the last cycle by doubling copies instead of reading again.
    const std::uint64_t phase = (position - static_cast<std::uint64_t>(loopStart)) % cycle;
    // `out` has moved past everything read, so the latest cycle, with its crossfade already mixed
    // in, lies directly before it.
    const float* cycleStart = out - cycle * channels;
    std::uint64_t copied = 0;
    while (n > 0) {
        // The source span grows with each copy (100, 200, 400 frames for a cycle of 100) and ends
        // where `out` begins, so the ranges never overlap, as `memcpy` requires. It stays a whole
        // number of cycles until the last, shorter copy, which keeps the phase right.
        const std::uint64_t batch = std::min(n, cycle + copied);
        std::memcpy(out, cycleStart, batch * channels * sizeof(float));
        out += batch * channels;
        copied += batch;
        n -= batch;
    }
    // Puts the source where the copies left off: in a loop from 0 to 99 with phase 0, 250 copied
    // frames resume at frame 50.
    seek(static_cast<std::uint64_t>(loopStart) + (phase + copied) % cycle);
    return total + copied;
}

std::uint64_t SampleDataSource::readLooped(float* buffer, std::uint64_t n)
{
    const std::uint32_t channels = getNumChannels();
    std::uint64_t k = 0;
    // Reverse ignores the loop and stops at `startFrame`. Here `position` is one past the next
    // frame to play: from 1000, a request for 256 seeks to 744, reads forward up to 1000, then
    // steps back to 744 for the next call.
    if (reverse) {
        const std::uint64_t available = position > startFrame ? position - startFrame : 0;
        const std::uint64_t m = std::min(available, n);
        seekRelative(-static_cast<std::int64_t>(m));
        k = readFrames(buffer, static_cast<std::uint32_t>(m));
        seekRelative(-static_cast<std::int64_t>(m));
        std::reverse(buffer, buffer + k * channels);
    } else if (loopEnd <= loopStart) {
        const std::uint64_t count = endFrame == 0 ? n : std::min(n, endFrame > position ? endFrame - position : 0);
        k = readFrames(buffer, static_cast<std::uint32_t>(count));
    } else {
        k = readLoopedForward(buffer, n);
    }
    // The whole buffer is defined on every path, while the returned count tells how many frames
    // came from the source.
    zeroFrames(buffer, k, n, channels);
    return k;
}

// Splits a long read so that other threads can run in between; a `chunk` of 0 means a single
// undivided read.
std::uint64_t SampleDataSource::readLoopedInChunks(float* buffer, std::uint64_t n, std::uint64_t chunk)
{
    if (chunk == 0)
        return readLooped(buffer, n);
    const std::uint32_t channels = getNumChannels();
    std::uint64_t total = 0;
    while (total < n) {
        const std::uint64_t batch = std::min(n - total, chunk);
        const std::uint64_t got = readLooped(buffer + total * channels, batch);
        total += got;
        // A short batch means the source has ended. `readLooped` padded only that batch, so the
        // remainder of the buffer is cleared here, and leaving the loop prevents endless empty
        // reads.
        if (got < batch) {
            zeroFrames(buffer, total, n, channels);
            break;
        }
        std::this_thread::yield();
    }
    return total;
}

// ---- Raw

bool RawDataSource::open(const VorExpansion* expansion, const std::string& path)
{
    // Held as a shared pointer so that the file system outlives the gap until `openStream` uses
    // it; `close` lets it go.
    fileSystem = expansion != nullptr ? expansion->getFileSystem() : nullptr;
    position = 0;
    sampleFile.setSamplePath(expansion, path);
    if (sampleFile.getMetaData() == nullptr)
        return false;
    startFrame = 0;
    // A negative frame count becomes 0, since the cast to unsigned would turn it into a huge end
    // frame.
    endFrame = static_cast<std::uint64_t>(std::max<std::int32_t>(sampleFile.getMetaData()->numFrames, 0));
    return true;
}

bool RawDataSource::open(const VorExpansion* expansion, SampleMetaData* metaData)
{
    fileSystem = expansion != nullptr ? expansion->getFileSystem() : nullptr;
    position = 0;
    sampleFile.setMetaData(metaData);
    if (metaData == nullptr)
        return false;
    startFrame = 0;
    endFrame = static_cast<std::uint64_t>(std::max<std::int32_t>(metaData->numFrames, 0));
    return true;
}

bool RawDataSource::openStream()
{
    if (sampleFile.getMetaData() == nullptr)
        return false;
    return sampleFile.openStream(fileSystem.get());
}

void RawDataSource::seek(std::uint64_t frame)
{
    position = frame;
    sampleFile.seekFrame(static_cast<std::int64_t>(frame), 0);
}

void RawDataSource::seekRelative(std::int64_t frames)
{
    sampleFile.seekFrame(frames, 1);
    // Adding a negative step as unsigned wraps around to the right result: 1000 with -256 gives
    // 744. The caller must not step back past frame 0.
    position += static_cast<std::uint64_t>(frames);
}

void RawDataSource::close()
{
    sampleFile.close();
    fileSystem.reset();
}

std::uint64_t RawDataSource::readFrames(float* buffer, std::uint32_t frames)
{
    // Until `openStream` has opened the file this delivers nothing, which callers see as the end
    // of the source.
    const std::uint64_t got = sampleFile.isOpen() ? sampleFile.readFrames(buffer, frames) : 0;
    position += got;
    return got;
}

// ---- In memory

bool InMemoryDataSource::open(const VorExpansion* expansion, const std::string& path)
{
    // The temporary file object only turns the path into metadata, and stays alive until the
    // nested `open` has returned.
    SampleFile binder(expansion, path);
    return open(expansion, binder.getMetaData());
}

bool InMemoryDataSource::open(const VorExpansion* expansion, SampleMetaData* metaData)
{
    if (metaData == nullptr)
        return false;
    return open(InMemorySampleDataRegistry::instance().getOrCreate(
        metaData, expansion != nullptr ? expansion->getFileSystem() : nullptr, false, 0));
}

bool InMemoryDataSource::open(std::shared_ptr<InMemorySampleData> taken)
{
    if (taken == nullptr)
        return false;
    data = std::move(taken);
    position = 0;
    startFrame = 0;
    endFrame = data->getMetaData() != nullptr ? static_cast<std::uint64_t>(std::max<std::int32_t>(data->getMetaData()->numFrames, 0)) : 0;
    // A sample with no frames counts as a failed open, although the data stays held until `close`
    // or the next successful take.
    return endFrame != 0;
}

void InMemoryDataSource::close()
{
    data.reset();
}

SampleMetaData* InMemoryDataSource::getMetaData() const
{
    return data != nullptr ? const_cast<SampleMetaData*>(data->getMetaData()) : nullptr;
}

// Reports the full count even past the data, with zeros in place of missing frames, so a caller
// cannot detect the end from a short read; `endFrame` is what bounds playback.
std::uint64_t InMemoryDataSource::readFrames(float* buffer, std::uint32_t frames)
{
    const std::uint32_t channels = getNumChannels();
    std::uint64_t available = 0;
    // Data that is not ready, is planar or has another channel count plays as silence, because the
    // copy below assumes interleaved frames of exactly `channels` samples.
    if (data != nullptr && data->isReady() && !data->isPlanar() && data->getNumChannels() == channels
        && position < data->getNumFrames())
        available = std::min<std::uint64_t>(frames, data->getNumFrames() - position);
    if (available > 0)
        std::memcpy(buffer, data->getSamples().data() + position * channels, available * channels * sizeof(float));
    zeroFrames(buffer, available, frames, channels);
    position += frames;
    return frames;
}

// ---- WAV

WavDataSource::WavDataSource() = default;
WavDataSource::~WavDataSource() = default;

bool WavDataSource::open(const VorExpansion* expansion, const std::string& path)
{
    position = 0;
    // Dropping the old reader first means that a failed open leaves no earlier file playing.
    reader.reset();
    if (expansion != nullptr) {
        // Content opens only through its expansion's confined file system.
        const auto fileSystem = expansion->getFileSystem();
        if (fileSystem == nullptr || !FileSystem::isContainedPath(path))
            return false;
        auto handle = fileSystem->openHandle(path, FileSystem::kModeRead);
        if (handle == nullptr)
            return false;
        reader = std::make_unique<WavReader>(std::move(handle));
    } else {
        reader = std::make_unique<WavReader>(path);
    }
    // A reader without a file is discarded, so a non-null `reader` is the one sign of an open file
    // that the other methods test.
    if (!reader->hasFile())
        reader.reset();
    return reader != nullptr;
}

bool WavDataSource::open(const VorExpansion* expansion, SampleMetaData* metaData)
{
    if (metaData == nullptr)
        return false;
    // A local file passes no expansion, which selects the branch that opens the path directly.
    return open(metaData->isLocalFile() ? nullptr : expansion,
                metaData->isLocalFile() ? metaData->dataPath : metaData->getContentDataPath());
}

void WavDataSource::seek(std::uint64_t frame)
{
    if (reader == nullptr)
        return;
    position = frame;
    reader->seekToFrame(static_cast<std::uint32_t>(frame));
}

void WavDataSource::seekRelative(std::int64_t frames)
{
    if (reader == nullptr)
        return;
    position += static_cast<std::uint64_t>(frames);
    // Seeks to the absolute frame from the updated `position`, so reader and `position` cannot
    // drift apart.
    reader->seekToFrame(static_cast<std::uint32_t>(position));
}

float WavDataSource::getSampleRate() const
{
    return reader != nullptr ? static_cast<float>(reader->getSampleRate()) : kDefaultSampleRate;
}

std::uint32_t WavDataSource::getNumChannels() const
{
    return reader != nullptr ? reader->getNumChannels() : 2u;
}

std::int64_t WavDataSource::getNumFrames() const
{
    return reader != nullptr ? reader->getNumFrames() : 0;
}

std::uint64_t WavDataSource::readFrames(float* buffer, std::uint32_t frames)
{
    if (reader == nullptr)
        return 0;
    const std::uint64_t got = reader->readFloatFrames(buffer, frames);
    position += got;
    return got;
}

// ---- Free reads

std::uint64_t readStereo(SampleDataSource& source, float* left, float* right, std::uint64_t frames, bool plain)
{
    // Two samples per frame: a source with more channels would write past this buffer. Only the
    // frames obtained reach `left` and `right`; their remainder is left untouched.
    std::vector<float> both(frames * 2, 0.0f);
    std::uint64_t got = 0;
    // A plain read goes straight to the store and so skips the end limit, loop and reverse
    // handling.
    if (plain) {
        got = source.readFrames(both.data(), static_cast<std::uint32_t>(frames));
        std::fill(both.begin() + static_cast<std::ptrdiff_t>(got * 2), both.end(), 0.0f);
    } else {
        got = source.readLooped(both.data(), frames);
    }
    for (std::uint64_t i = 0; i < got; ++i) {
        left[i] = both[2 * i];
        right[i] = both[2 * i + 1];
    }
    return got;
}

std::uint64_t readPadded(SampleDataSource& source, float* buffer, std::uint64_t frames)
{
    const std::uint64_t got = source.readFrames(buffer, static_cast<std::uint32_t>(frames));
    zeroFrames(buffer, got, frames, source.getNumChannels());
    return got;
}

} // namespace Vor
