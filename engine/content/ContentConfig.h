#pragma once
// Fixed values of the content formats and the limits of the content readers.
// Every reader and writer of containers, scrambled texts and descriptions uses these.

#include <array>
#include <cstddef>
#include <cstdint>

namespace ContentConfig {

// ---- Limits of the readers (defaults; tests may lower them through FileSystem::setLimits).
constexpr std::size_t kMiB = 1024u * 1024u;
constexpr std::size_t kMaxWholeFileRead = 256u * kMiB;   // larger files read as empty
constexpr std::size_t kMaxInflatedSize = 256u * kMiB;    // larger output does not inflate
constexpr std::size_t kMaxZipEntrySize = 512u * kMiB;    // larger zip entries do not open

// ---- Copying between file systems.
constexpr std::size_t kCopyBlockSize = 1024;             // block of the generic addFile copy
constexpr std::size_t kContainerCopyBlockSize = 16 * 1024;

// ---- Packed container layout.
constexpr char kContainerMagic[4] = { '!', 'V', 'O', 'R' };
constexpr std::uint32_t kContainerFormatWord = 1;
constexpr std::uint32_t kContainerSecondWord = 0;
constexpr std::size_t kContainerReservedBytes = 36;
constexpr std::size_t kContainerHeaderSize = 48;
// key word, reserved word, check word, 16-bit name length
constexpr std::size_t kRecordFixedHeadSize = 14;
// flags byte, 32-bit size
constexpr std::size_t kRecordFixedTailSize = 5;
constexpr std::uint64_t kMaxContainerEntrySize = 0x7FFFFFFFu; // sources of 2^31 bytes or more are refused
constexpr std::size_t kMaxContainerNameLength = 0xFFFFu;

// A record counts only when key word XOR check word equals this.
constexpr std::uint32_t kContainerCheck = 0x5C7E19A3u;
// Data stored with flag bit 0 is every byte XOR this.
constexpr std::uint8_t kContainerXorByte = 0xB5u;

// Entry flags.
constexpr std::uint8_t kFlagXor = 1;
constexpr std::uint8_t kFlagPermute = 2;

// Base permutation of the per-entry byte substitution: k -> (k * 167 + 59) mod 256
// (167 is odd, so every byte value appears once).
constexpr std::uint32_t kBasePermutationFactor = 167;
constexpr std::uint32_t kBasePermutationOffset = 59;
constexpr std::array<std::uint8_t, 256> makeBasePermutation()
{
    std::array<std::uint8_t, 256> table {};
    for (std::uint32_t k = 0; k < 256; ++k)
        table[k] = static_cast<std::uint8_t>((k * kBasePermutationFactor + kBasePermutationOffset) & 0xFFu);
    return table;
}
constexpr std::array<std::uint8_t, 256> kBasePermutation = makeBasePermutation();

// The two multiply-with-carry generators of the per-entry permutation.
constexpr std::uint32_t kPermutationMultiplierFirst = 36969u;
constexpr std::uint32_t kPermutationMultiplierSecond = 18000u;
constexpr std::uint32_t kPermutationSeedOffset = 0x2F1Bu;
constexpr int kPermutationSteps = 61;

// ---- Byte scrambler.
// KISS generator: published constants of its three parts.
constexpr std::uint32_t kKissLcgMultiplier = 69069u;
constexpr std::uint32_t kKissLcgIncrement = 12345u;
constexpr int kKissShiftA = 13;
constexpr int kKissShiftB = 17;
constexpr int kKissShiftC = 5;
constexpr std::uint64_t kKissMwcMultiplier = 698769069u;
// Starting words: linear congruential, xorshift, multiply-with-carry value and carry.
constexpr std::array<std::uint32_t, 4> kKissStart = { 0x3B9AC9F1u, 0x6C078965u, 0x1F4E2D3Cu, 0x00A1C2E3u };
constexpr int kCryptShuffleSteps = 1536;
// The program key: five upper-case letters, of which the first four shape the tables.
constexpr char kProgramKey[6] = { 'K', 'V', 'L', 'R', 'N', '\0' };

// ---- Sample data.
// Mixing words of the raw-sample scrambler's key derivation (writer and reader alike).
constexpr std::uint32_t kSampleScrambleMixFirst = 0x9E3779B1u;
constexpr std::uint32_t kSampleScrambleMixSecond = 0x7F4A7C15u;
// Most samples (frames x channels) one sample may hold; larger ones are refused.
constexpr std::uint64_t kMaxSampleValues = std::uint64_t { 1 } << 28;
// Sample rates a sample file may declare, in Hz; others are refused.
constexpr std::uint32_t kMinSampleFileRate = 1;
constexpr std::uint32_t kMaxSampleFileRate = 1000000;

// ---- Plug-in description.
constexpr const char* kPluginDescriptionFile = "pluginDescription.json";
constexpr const char* kPluginDescriptionOverlaySuffix = ".mac";
constexpr const char* kEngineAlertTitle = "Mervic Engine";
constexpr const char* kAlertOkButton = "OK";

} // namespace ContentConfig
