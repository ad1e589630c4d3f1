/*
 * Holds reference results and the constants they were taken with, so that a test can render the
 * same notes and compare. A row pairs its inputs, a note, four lane shapes and a lane to draw,
 * with the expected output: a fingerprint for the render, a fingerprint for the drawing and a
 * sparse set of left channel samples. A comparison should take its length, block size and cycle
 * count from the constants here, since the stored values belong to them. The table is const at
 * namespace scope and so has internal linkage, which lets several sources include it without a
 * duplicate definition.
 */
#pragma once
// Renders and waveform pictures of the Ombra-K oscillator stored from an earlier build,
// which the module must reproduce sample for sample.

#include <cstddef>
#include <cstdint>

namespace Felu::Test {

// Samples in one stored render. The probe count is derived from it, so a new length resizes the
// probe array of every row and calls for new fingerprints as well. At 48 kHz, 4096 samples would
// last about 85 ms.
constexpr std::size_t kStoredRenderLength = 4096;
// The length is not a multiple of this block size: 4096 / 300 gives 13 full blocks, which cover
// 3900 samples, and a last one of 196. A loop over the render must therefore shorten its final
// block, as renderVoice does with std::min, or it would write past the end of the buffers.
constexpr std::size_t kStoredRenderBlock = 300;
// Distance in samples between two neighbouring probes. It should divide the render length, because
// the count below comes from an integer division that drops a remainder. With a spacing of 100,
// for example, 4096 samples would give 40 probes and leave the last 96 samples outside the grid.
constexpr std::size_t kStoredProbeSpacing = 64;
// 4096 / 64 gives 64 probes, and each row below lists exactly that many. If this count grows, the
// existing rows still compile and the added probes are silently filled with 0.0f, so they would no
// longer be stored samples. If it shrinks, the rows have too many initializers and the build
// stops.
constexpr std::size_t kStoredProbes = kStoredRenderLength / kStoredProbeSpacing;
// Points in one stored waveform picture. It is independent of the render length and the block
// size, so changing it affects the drawing fingerprints and leaves the audio results as they are.
constexpr std::size_t kStoredDrawingLength = 512;
// Cycles spread over the 512 points of a picture. One cycle takes 512 / 3, about 170.7 points, so
// the second and third cycles start between two points and their samples fall at other phases than
// those of the first.
constexpr float kStoredDrawingCycles = 3.0f;

// One row of expected results, filled by position in the table, so the order of the fields is part
// of the format: moving one without reordering the rows would put values into the wrong place. The
// fingerprints tell whether a result matches, while the probes help to see where and by how much a
// render departs. The samples are written as hexadecimal floats, which name a float exactly
// without decimal rounding. For example, 0x1.8p-1f is 1.5 / 2, or 0.75f.
struct StoredRender {
    // MIDI note number, kept in the type that startNote takes. Ten rows use 60, about 261.6 Hz in
    // standard tuning, and the last uses 112, about 5274 Hz, so a fault that shows up just at
    // short periods has one row to reveal it.
    std::uint8_t note;
    // One value per lane, in lane order. The table goes past 1 on purpose: the rows with 1.0, 1.2
    // and 1.4 on all lanes share one render fingerprint and the same probes, so a shape above 1
    // must sound exactly like 1. Below that, the rows at 0.0, 0.2, 0.4, 0.6 and 0.8 differ from
    // one another.
    float shapes[4]; // Shape parameter values of the four lanes
    // Zero-based index of the lane whose picture is fingerprinted, from 0 to 3, and so also an
    // index into shapes. The uniform rows step through the lanes in turn, 0, 1, 2, 3 and again
    // from 0, which gives each lane two pictures at different shapes.
    int drawnLane;
    // 64-bit digest of the stored render. It must be computed by the same method in the same
    // sample order, and one changed bit in the input is enough to expect another value, so no
    // tolerance can be applied here. Rows with equal audio carry equal values, as the three with
    // shapes of 1.0 and above do.
    std::uint64_t renderFingerprint;
    // Digest of the picture of drawnLane. It follows that lane and its shape, not the note or the
    // other lanes: lane 2 at 0.4 has the same value in the row at note 60 and in the mixed row at
    // note 112. The lane itself counts, since lane 1 at 0.4 has another value. Clamping shows here
    // too, with lane 3 equal at 1.0 and 1.4.
    std::uint64_t drawingFingerprint;
    // Counted from sample 0, probe i is sample i * 64, so the last of the 64 is sample 4032. The
    // samples between the probes are not listed, which means that matching probes alone do not
    // prove a matching render.
    float probes[kStoredProbes]; // every kStoredProbeSpacing-th sample of the left channel
};

// Every shape on all four lanes, then mixed banks, the last at a high note.
const StoredRender kStoredRenders[] = {
    { 60, { 0.0f, 0.0f, 0.0f, 0.0f }, 0, 0x54cd64f113d52467ull, 0x5480e2bdea9e2ac5ull,
      {
        -0x1.503f62p-1f, 0x1.b9372ap-3f, 0x1.972048p-3f, -0x1.7f8b5ap-2f, 0x1.92b26ep-3f, 0x1.1f627cp-5f,
        -0x1.7df84cp-3f, 0x1.31e694p-3f, 0x1.2a4c5cp-6f, -0x1.4f2ap-5f, 0x1.3a6dd8p-4f, -0x1.6696ecp-4f,
        0x1.54e206p-4f, 0x1.033de8p-2f, -0x1.f125eep-3f, -0x1.138eep-5f, 0x1.46772p-2f, -0x1.a27cd8p-2f,
        0x1.15d518p-4f, 0x1.4fe32cp-2f, -0x1.10815p-1f, 0x1.a5503ep-4f, 0x1.2463bap-2f, -0x1.58c7ep-2f,
        0x1.30ed3cp-4f, -0x1.971b0ap-9f, -0x1.0acacap-3f, 0x1.0e4e52p-3f, -0x1.7f764p-5f, 0x1.76c736p-8f,
        0x1.224786p-3f, -0x1.12cc0ep-3f, 0x1.415c48p-6f, 0x1.6d8896p-2f, -0x1.2cf424p-2f, -0x1.1978fep-3f,
        0x1.c3950cp-2f, -0x1.1e24bep-2f, -0x1.0295fep-4f, 0x1.93d426p-2f, -0x1.9ae7d2p-2f, -0x1.3e6e9p-7f,
        0x1.f4a034p-3f, -0x1.2f3a68p-2f, 0x1.4d59fcp-5f, -0x1.4f8cdep-5f, -0x1.2f3acep-4f, 0x1.836b66p-3f,
        -0x1.ca090ep-4f, -0x1.40a956p-4f, 0x1.a76e9p-3f, -0x1.64b5a6p-3f, -0x1.8bbb0cp-4f, 0x1.b5c11cp-2f,
        -0x1.758688p-3f, -0x1.ee0e78p-3f, 0x1.07a68ep-1f, -0x1.52f0fap-3f, -0x1.8d809ep-3f, 0x1.5a3d8p-2f,
        -0x1.14ccf6p-2f, -0x1.04eddcp-5f, 0x1.8172d6p-3f, -0x1.8ed5bap-3f,
      } },
    { 60, { 0.2f, 0.2f, 0.2f, 0.2f }, 1, 0xce60641e8308eadaull, 0x926f6c997d70a331ull,
      {
        -0x1.4eee52p-1f, 0x1.b8b05ep-3f, 0x1.1f59b2p-3f, -0x1.702d92p-2f, 0x1.8c9a54p-3f, -0x1.4d7ba2p-4f,
        -0x1.dff63p-4f, 0x1.6da97cp-3f, -0x1.505ca2p-3f, 0x1.68893ap-5f, 0x1.9c76f8p-4f, -0x1.f0f34p-3f,
        0x1.6d1fd6p-3f, 0x1.c7c79ep-3f, -0x1.6e23d4p-2f, 0x1.343f66p-7f, 0x1.24aea2p-2f, -0x1.c056f6p-2f,
        0x1.9aea62p-5f, 0x1.110262p-2f, -0x1.0a6ffcp-1f, 0x1.bf2ddcp-4f, 0x1.93031p-3f, -0x1.4d04a2p-2f,
        0x1.b3a988p-4f, -0x1.2b28d4p-3f, -0x1.3cbac8p-4f, 0x1.a40e4ep-3f, -0x1.ef3de2p-3f, 0x1.02d7c8p-4f,
        0x1.99482cp-3f, -0x1.20467ep-2f, 0x1.198e8ap-4f, 0x1.60fb8ap-2f, -0x1.82f9bap-2f, -0x1.cab8acp-4f,
        0x1.a029e4p-2f, -0x1.334cc6p-2f, -0x1.3d220cp-4f, 0x1.3f6344p-2f, -0x1.921e9ap-2f, 0x1.a16ca6p-6f,
        0x1.03cfaap-3f, -0x1.39090ep-2f, 0x1.dfc8fap-4f, -0x1.7b1784p-3f, -0x1.c645a8p-5f, 0x1.22cc7ep-2f,
        -0x1.2b1cbcp-2f, -0x1.0c79fp-4f, 0x1.1f9836p-2f, -0x1.27b148p-2f, -0x1.3c9ecep-4f, 0x1.aae44ep-2f,
        -0x1.f9b18cp-3f, -0x1.b0bef6p-3f, 0x1.d7baecp-2f, -0x1.8b3f5ap-3f, -0x1.7242b2p-3f, 0x1.e91078p-3f,
        -0x1.1ed956p-2f, 0x1.4546dcp-5f, 0x1.113658p-4f, -0x1.f2d46ap-3f,
      } },
    { 60, { 0.4f, 0.4f, 0.4f, 0.4f }, 2, 0xbd0dd6aa920888ebull, 0xe3785d140762d491ull,
      {
        -0x1.2e9d64p-2f, 0x1.641998p-3f, 0x1.f7230cp-6f, -0x1.b6db1p-4f, 0x1.dfa61cp-3f, -0x1.098706p-2f,
        0x1.84de4ep-5f, 0x1.113106p-2f, -0x1.e1b452p-3f, 0x1.8b9056p-3f, 0x1.a5265cp-3f, -0x1.b5ef46p-3f,
        0x1.300daep-2f, -0x1.34fb56p-3f, -0x1.7954b8p-3f, 0x1.2b4aacp-7f, -0x1.95fe0ap-5f, -0x1.530a58p-3f,
        0x1.117b1cp-4f, 0x1.171fd2p-5f, -0x1.b669e2p-3f, 0x1.1ddbcap-3f, -0x1.c3e11ep-4f, -0x1.35f33ap-4f,
        0x1.a2aa92p-3f, -0x1.1fe3dcp-2f, 0x1.6a5c2cp-4f, 0x1.31d154p-2f, -0x1.17a34ap-2f, 0x1.c0ca24p-3f,
        0x1.1a48dcp-2f, -0x1.cc1876p-3f, 0x1.613dfp-4f, -0x1.7a850ep-4f, -0x1.8381bap-3f, -0x1.d6ea4cp-6f,
        0x1.003fe2p-6f, -0x1.6043b4p-4f, 0x1.f889aap-7f, -0x1.e5452p-4f, -0x1.17aaecp-3f, 0x1.dccc3ap-4f,
        -0x1.373d58p-3f, -0x1.a33f3ep-5f, 0x1.cb5de2p-3f, -0x1.29af18p-2f, 0x1.ed579cp-4f, 0x1.5d5ef4p-2f,
        -0x1.3057bp-2f, -0x1.4c5dbap-8f, 0x1.58a602p-2f, -0x1.c311a6p-3f, 0x1.15a498p-6f, 0x1.b72624p-2f,
        -0x1.e52b84p-4f, -0x1.c7d388p-5f, -0x1.09beb4p-3f, -0x1.51ad4ap-5f, -0x1.7c34d6p-6f, -0x1.39f512p-3f,
        -0x1.135d3cp-4f, 0x1.232746p-3f, -0x1.75d184p-3f, -0x1.f4bdaep-7f,
      } },
    { 60, { 0.6f, 0.6f, 0.6f, 0.6f }, 3, 0xa3cbd63608bd0b79ull, 0xc34b78965068f545ull,
      {
        0x0p+0f, 0x1.70da82p-4f, 0x1.aa1b8ep-9f, 0x1.3f9314p-8f, 0x1.164dd2p-2f, -0x1.61df5cp-2f,
        0x1.922422p-4f, 0x1.75d884p-2f, -0x1.5ce11cp-2f, 0x1.1ea04p-2f, 0x1.7ad6cep-2f, -0x1.faacc8p-3f,
        0x1.7e2afap-2f, -0x1.548eap-2f, -0x1.0cfcdep-4f, 0x1.8f76ap-6f, -0x1.ea07c8p-3f, 0x1.c4b7dcp-6f,
        0x1.df5aaap-6f, -0x1.d7659ep-5f, 0x1.0a4e62p-5f, 0x1.f6018ep-4f, -0x1.4593d6p-2f, 0x1.3240b4p-5f,
        0x1.379794p-2f, -0x1.409592p-2f, 0x1.0ba5acp-3f, 0x1.97224ep-2f, -0x1.3b9754p-2f, 0x1.3fea0cp-2f,
        0x1.9c2098p-2f, -0x1.b8194p-3f, 0x1.aa1752p-5f, -0x1.3344cep-2f, -0x1.0fab94p-5f, 0x1.d20972p-5f,
        -0x1.a7742cp-3f, 0x1.ecaa48p-5f, 0x1.f9fb7cp-5f, -0x1.83d4c2p-2f, 0x1.0a4e5p-4f, 0x1.3d944ap-3f,
        -0x1.7ed688p-2f, 0x1.1e4778p-4f, 0x1.58e156p-2f, -0x1.1f4bd6p-2f, 0x1.4e3936p-3f, 0x1.5ddf9ep-2f,
        -0x1.1a4d96p-2f, -0x1.1fc1dap-7f, 0x1.bd6a5cp-2f, -0x1.7585c8p-3f, -0x1.ffe7p-9f, 0x1.c268aap-2f,
        -0x1.575e3ep-11f, 0x1.6e2ba6p-4f, -0x1.0e5116p-1f, 0x1.14a5f8p-8f, 0x1.8224b8p-4f, -0x1.628bp-2f,
        0x1.8f755ep-4f, 0x1.8027dp-3f, -0x1.5d8cc4p-2f, 0x1.a36e98p-4f,
      } },
    { 60, { 0.8f, 0.8f, 0.8f, 0.8f }, 0, 0x2c1751956774c1e5ull, 0x66f039faa36ada15ull,
      {
        -0x1.538eb8p-2f, 0x1.249e7p-2f, 0x1.b76daap-4f, -0x1.588d08p-2f, 0x1.1fa02cp-2f, 0x1.ca167ap-7f,
        -0x1.b817bep-2f, 0x1.962402p-4f, 0x1.2a4ep-7f, -0x1.4b90c4p-4f, 0x1.7f921cp-8f, -0x1.58e108p-4f,
        -0x1.0cfb5ap-2f, 0x1.fffc7ep-11f, -0x1.6cda3ep-4f, -0x1.6c8612p-2f, 0x1.0ba71cp-2f, -0x1.154dc2p-2f,
        0x1.62df5ep-2f, 0x1.06a8dap-2f, -0x1.74d88p-2f, 0x1.5de11ep-2f, 0x1.3246b4p-4f, -0x1.79d6cap-2f,
        0x1.fcacdp-3f, -0x1.2f907cp-6f, -0x1.4a3334p-6f, 0x1.10fce2p-4f, -0x1.7f74dp-6f, -0x1.d0b7b8p-4f,
        -0x1.b4b82p-6f, -0x1.cf594cp-6f, -0x1.2e451cp-2f, 0x1.49e80ep-2f, -0x1.f20166p-4f, -0x1.8dcfd4p-2f,
        0x1.44e9cep-2f, -0x1.36978ep-2f, 0x1.419592p-2f, 0x1.cabe26p-3f, -0x1.96224cp-2f, 0x1.3c975p-2f,
        0x1.5a3f38p-5f, -0x1.8775c6p-5f, 0x1.ba193p-3f, -0x1.a21676p-5f, -0x1.af67ccp-5f, 0x1.17ab3ap-5f,
        -0x1.ca08c8p-5f, -0x1.2aef6p-3f, 0x1.2d9c8ep-2f, -0x1.f1fbp-5f, -0x1.4f8edep-2f, 0x1.289e4ep-2f,
        -0x1.3b943cp-3f, -0x1.af1996p-2f, 0x1.23a01p-2f, -0x1.561a58p-2f, -0x1.b417ep-2f, 0x1.882abp-3f,
        -0x1.34e8c2p-4f, 0x1.1b4d8ap-2f, 0x1.3fc542p-7f, -0x1.48e1d8p-4f,
      } },
    { 60, { 1.0f, 1.0f, 1.0f, 1.0f }, 1, 0xf33adb7916f0417cull, 0x5d28ed601e247085ull,
      {
        -0x1.c4be4cp-3f, -0x1.6a31d6p-5f, 0x1.6a31d6p-5f, -0x1.97781p-2f, -0x1.c4be4cp-3f, 0x1.538eb8p-1f,
        -0x1.97781p-2f, -0x1.3ceb9cp-2f, 0x1.538eb8p-1f, -0x1.26487ep-1f, -0x1.97781p-2f, -0x1.6a31d6p-5f,
        -0x1.538eb8p-1f, 0x1.3ceb9cp-2f, -0x1.c4be4cp-3f, -0x1.6a31d6p-5f, 0x1.3ceb9cp-2f, -0x1.0ed94cp-1f,
        -0x1.6a31d6p-5f, 0x1.0fa56p-3f, -0x1.97781p-2f, -0x1.6a31d6p-5f, 0x1.97781p-2f, -0x1.97781p-2f,
        -0x1.c4be4cp-3f, 0x1.538eb8p-1f, -0x1.97781p-2f, -0x1.538eb8p-1f, 0x1.538eb8p-1f, -0x1.26487ep-1f,
        -0x1.97781p-2f, 0x1.538eb8p-1f, -0x1.3ceb9cp-2f, 0x1.3ceb9cp-2f, -0x1.e8cf74p-2f, -0x1.6a31d6p-5f,
        0x1.3ceb9cp-2f, -0x1.538eb8p-1f, -0x1.6a31d6p-5f, 0x1.f20486p-2f, -0x1.97781p-2f, -0x1.6a31d6p-5f,
        0x1.f20486p-2f, -0x1.97781p-2f, -0x1.26487ep-1f, 0x1.538eb8p-1f, -0x1.97781p-2f, -0x1.26487ep-1f,
        0x1.538eb8p-1f, -0x1.c4be4cp-3f, -0x1.97781p-2f, 0x1.810892p-2f, -0x1.c4be4cp-3f, -0x1.97781p-2f,
        -0x1.26487ep-1f, -0x1.6a31d6p-5f, 0x1.538eb8p-1f, -0x1.26487ep-1f, -0x1.6a31d6p-5f, 0x1.f20486p-2f,
        -0x1.97781p-2f, -0x1.a45f12p-2f, 0x1.f20486p-2f, -0x1.97781p-2f,
      } },
    { 60, { 1.2f, 1.2f, 1.2f, 1.2f }, 2, 0xf33adb7916f0417cull, 0x944fb3c3ad4b99e9ull,
      {
        -0x1.c4be4cp-3f, -0x1.6a31d6p-5f, 0x1.6a31d6p-5f, -0x1.97781p-2f, -0x1.c4be4cp-3f, 0x1.538eb8p-1f,
        -0x1.97781p-2f, -0x1.3ceb9cp-2f, 0x1.538eb8p-1f, -0x1.26487ep-1f, -0x1.97781p-2f, -0x1.6a31d6p-5f,
        -0x1.538eb8p-1f, 0x1.3ceb9cp-2f, -0x1.c4be4cp-3f, -0x1.6a31d6p-5f, 0x1.3ceb9cp-2f, -0x1.0ed94cp-1f,
        -0x1.6a31d6p-5f, 0x1.0fa56p-3f, -0x1.97781p-2f, -0x1.6a31d6p-5f, 0x1.97781p-2f, -0x1.97781p-2f,
        -0x1.c4be4cp-3f, 0x1.538eb8p-1f, -0x1.97781p-2f, -0x1.538eb8p-1f, 0x1.538eb8p-1f, -0x1.26487ep-1f,
        -0x1.97781p-2f, 0x1.538eb8p-1f, -0x1.3ceb9cp-2f, 0x1.3ceb9cp-2f, -0x1.e8cf74p-2f, -0x1.6a31d6p-5f,
        0x1.3ceb9cp-2f, -0x1.538eb8p-1f, -0x1.6a31d6p-5f, 0x1.f20486p-2f, -0x1.97781p-2f, -0x1.6a31d6p-5f,
        0x1.f20486p-2f, -0x1.97781p-2f, -0x1.26487ep-1f, 0x1.538eb8p-1f, -0x1.97781p-2f, -0x1.26487ep-1f,
        0x1.538eb8p-1f, -0x1.c4be4cp-3f, -0x1.97781p-2f, 0x1.810892p-2f, -0x1.c4be4cp-3f, -0x1.97781p-2f,
        -0x1.26487ep-1f, -0x1.6a31d6p-5f, 0x1.538eb8p-1f, -0x1.26487ep-1f, -0x1.6a31d6p-5f, 0x1.f20486p-2f,
        -0x1.97781p-2f, -0x1.a45f12p-2f, 0x1.f20486p-2f, -0x1.97781p-2f,
      } },
    { 60, { 1.4f, 1.4f, 1.4f, 1.4f }, 3, 0xf33adb7916f0417cull, 0x4925a5264a3491d9ull,
      {
        -0x1.c4be4cp-3f, -0x1.6a31d6p-5f, 0x1.6a31d6p-5f, -0x1.97781p-2f, -0x1.c4be4cp-3f, 0x1.538eb8p-1f,
        -0x1.97781p-2f, -0x1.3ceb9cp-2f, 0x1.538eb8p-1f, -0x1.26487ep-1f, -0x1.97781p-2f, -0x1.6a31d6p-5f,
        -0x1.538eb8p-1f, 0x1.3ceb9cp-2f, -0x1.c4be4cp-3f, -0x1.6a31d6p-5f, 0x1.3ceb9cp-2f, -0x1.0ed94cp-1f,
        -0x1.6a31d6p-5f, 0x1.0fa56p-3f, -0x1.97781p-2f, -0x1.6a31d6p-5f, 0x1.97781p-2f, -0x1.97781p-2f,
        -0x1.c4be4cp-3f, 0x1.538eb8p-1f, -0x1.97781p-2f, -0x1.538eb8p-1f, 0x1.538eb8p-1f, -0x1.26487ep-1f,
        -0x1.97781p-2f, 0x1.538eb8p-1f, -0x1.3ceb9cp-2f, 0x1.3ceb9cp-2f, -0x1.e8cf74p-2f, -0x1.6a31d6p-5f,
        0x1.3ceb9cp-2f, -0x1.538eb8p-1f, -0x1.6a31d6p-5f, 0x1.f20486p-2f, -0x1.97781p-2f, -0x1.6a31d6p-5f,
        0x1.f20486p-2f, -0x1.97781p-2f, -0x1.26487ep-1f, 0x1.538eb8p-1f, -0x1.97781p-2f, -0x1.26487ep-1f,
        0x1.538eb8p-1f, -0x1.c4be4cp-3f, -0x1.97781p-2f, 0x1.810892p-2f, -0x1.c4be4cp-3f, -0x1.97781p-2f,
        -0x1.26487ep-1f, -0x1.6a31d6p-5f, 0x1.538eb8p-1f, -0x1.26487ep-1f, -0x1.6a31d6p-5f, 0x1.f20486p-2f,
        -0x1.97781p-2f, -0x1.a45f12p-2f, 0x1.f20486p-2f, -0x1.97781p-2f,
      } },
    { 60, { 0.2f, 0.4f, 0.8f, 1.4f }, 1, 0x4238968306c27ebfull, 0x451dfe10e7f50751ull,
      {
        -0x1.bf339ap-2f, 0x1.aa062p-3f, -0x1.69fd38p-7f, -0x1.efdfaap-3f, 0x1.1b491cp-2f, -0x1.c0df58p-4f,
        -0x1.c1975ep-5f, 0x1.63ee42p-4f, -0x1.658826p-3f, 0x1.e9e22p-4f, 0x1.2c42dep-2f, -0x1.c36c36p-3f,
        0x1.06d1bap-6f, 0x1.54c8ap-2f, -0x1.fa1bd8p-3f, 0x1.9ce7aep-7f, 0x1.573cd8p-2f, -0x1.0924b4p-1f,
        0x1.4f1d06p-4f, 0x1.5927fp-2f, -0x1.6a8d9cp-2f, 0x1.43722ep-3f, -0x1.04cccp-3f, -0x1.c378d2p-3f,
        0x1.ed7988p-3f, -0x1.d62a5cp-4f, -0x1.3d1a92p-5f, 0x1.a12e1ep-4f, -0x1.5f420cp-3f, 0x1.0ac88cp-3f,
        0x1.5e5bd4p-2f, -0x1.ac3a9p-3f, -0x1.c3b09ep-3f, 0x1.c8637ep-2f, -0x1.ccc7b4p-3f, -0x1.c60034p-5f,
        0x1.beecp-2f, -0x1.b3c448p-2f, 0x1.cdd976p-6f, 0x1.cd1e92p-3f, -0x1.16b9a6p-2f, 0x1.e63436p-4f,
        -0x1.3af58ep-5f, -0x1.a78a0ap-3f, 0x1.0339b4p-2f, -0x1.b2662ap-4f, -0x1.04b25p-5f, 0x1.e2248cp-3f,
        -0x1.3c746cp-3f, -0x1.c6c666p-4f, 0x1.86f24p-2f, -0x1.721d34p-3f, -0x1.a125c6p-3f, 0x1.07e062p-1f,
        -0x1.03aee8p-3f, -0x1.cd25d4p-4f, 0x1.50d1fap-2f, -0x1.ffa9ap-3f, -0x1.ddc5fp-7f, 0x1.d9b0fp-3f,
        -0x1.9284bcp-3f, 0x1.d93d24p-4f, -0x1.89fc34p-6f, -0x1.267208p-3f,
      } },
    { 60, { 1.2f, 0.6f, 0.0f, 1.0f }, 3, 0x07f032e08f662f6dull, 0x4925a5264a3491d9ull,
      {
        -0x1.965602p-2f, -0x1.71502cp-2f, 0x1.c075b2p-2f, -0x1.250084p-2f, -0x1.457ce4p-2f, 0x1.282e8cp-3f,
        -0x1.6511f6p-3f, -0x1.bd197p-2f, 0x1.03f88ep-2f, -0x1.08ece6p-3f, -0x1.7f91c6p-2f, -0x1.5df39ep-2f,
        -0x1.f825f4p-3f, 0x1.c2bfb8p-2f, -0x1.2da1e6p-2f, -0x1.14643ap-1f, 0x1.1a9ba2p-1f, -0x1.a53e74p-2f,
        -0x1.bd0e8ep-2f, 0x1.33e41cp-1f, -0x1.67c21p-2f, -0x1.4a971p-2f, 0x1.0bf3bp-3f, -0x1.fc8ebap-3f,
        -0x1.15c6ecp-2f, 0x1.86ec6ep-3f, -0x1.179fa8p-3f, -0x1.8d6376p-2f, 0x1.2ab1acp-2f, -0x1.5301cap-4f,
        -0x1.4fe712p-2f, 0x1.9d292ep-2f, -0x1.1b476cp-1f, 0x1.e978e4p-2f, -0x1.fbd7dep-3f, -0x1.f9127ap-2f,
        0x1.2df836p-1f, -0x1.758874p-2f, -0x1.96557p-2f, 0x1.2d4c6p-2f, -0x1.380c12p-2f, -0x1.23ddeep-2f,
        0x1.103c46p-2f, -0x1.af1c6ap-3f, -0x1.cc21dep-3f, 0x1.e6585ap-3f, -0x1.945abp-4f, -0x1.0321p-2f,
        0x1.516adp-2f, -0x1.8f3c5p-2f, -0x1.203112p-2f, 0x1.c3e24ep-2f, -0x1.ac4c6ap-2f, -0x1.886342p-3f,
        -0x1.9c6bdep-3f, -0x1.c95c84p-2f, 0x1.1877bcp-2f, -0x1.d68cp-3f, -0x1.6f9c4ep-2f, 0x1.5d0258p-2f,
        -0x1.085614p-2f, -0x1.0a0bcap-2f, 0x1.3ff23ep-2f, -0x1.61aa18p-3f,
      } },
    { 112, { 0.2f, 0.8f, 0.4f, 1.2f }, 2, 0xc77c2c0ab6cf13b4ull, 0xe3785d140762d491ull,
      {
        -0x1.77598p-2f, -0x1.0d236ep-2f, -0x1.0b9f54p-4f, -0x1.01406ap-4f, -0x1.830498p-4f, -0x1.56cfe8p-3f,
        0x1.5ec1aap-4f, 0x1.753f4ep-4f, 0x1.4264f2p-5f, 0x1.c27434p-8f, 0x1.f8f4a6p-3f, 0x1.4ead9p-2f,
        0x1.41beecp-2f, 0x1.25788p-2f, 0x1.78c07ap-2f, 0x1.d8e4b8p-2f, 0x1.1b65c2p-2f, 0x1.5d1d5cp-4f,
        0x1.26887ap-4f, 0x1.efaaap-3f, 0x1.37644ep-3f, 0x1.8c31cep-5f, -0x1.744b02p-5f, 0x1.4d0348p-4f,
        -0x1.0a69b8p-7f, -0x1.4e1f54p-3f, -0x1.363aa8p-2f, -0x1.096578p-2f, -0x1.b7729p-3f, -0x1.637c34p-2f,
        -0x1.5de94ep-2f, -0x1.3d6282p-2f, -0x1.0555dap-4f, -0x1.0a9ef2p-3f, -0x1.8fb65cp-3f, -0x1.cf5472p-3f,
        -0x1.a422aap-8f, 0x1.1031c2p-5f, 0x1.01fc2ep-5f, 0x1.ec1512p-6f, 0x1.411764p-3f, 0x1.120836p-2f,
        0x1.172c3ep-2f, 0x1.9f16b6p-3f, 0x1.b4690ep-3f, 0x1.9a0e7ep-2f, 0x1.602bf2p-2f, 0x1.f09c16p-3f,
        0x1.84b6fcp-3f, 0x1.6f2b88p-2f, 0x1.38cc42p-2f, 0x1.42490ep-3f, -0x1.70176ep-4f, -0x1.3c8d38p-4f,
        0x1.122436p-7f, -0x1.ff6bd8p-4f, -0x1.d97c2ep-3f, -0x1.da7d76p-3f, -0x1.02748ap-4f, -0x1.1c2a72p-3f,
        -0x1.f64aacp-3f, -0x1.72feep-2f, -0x1.bf3db4p-3f, -0x1.ae05fep-3f,
      } },
};

} // namespace Felu::Test
