#include "engine/content/Crypt.h"

#include "engine/content/ContentConfig.h"

#include <utility>

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kBitsPerBase64Char = 6;
constexpr int kNotInAlphabet = -1;

constexpr std::array<int, 256> makeDecodeTable()
{
    std::array<int, 256> table {};
    for (auto& entry : table)
        entry = kNotInAlphabet;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kBase64Alphabet[i])] = i;
    return table;
}
constexpr std::array<int, 256> kBase64Decode = makeDecodeTable();

const std::array<std::string, GlobalCrypt::kTextCount>& textPool()
{
    static const std::array<std::string, GlobalCrypt::kTextCount> pool = {
        "/", ".json", "\")", "%d", "@VorInstrument", "TemplatePreset",
    };
    return pool;
}

} // namespace

Crypt::Crypt(const std::string& key)
{
    std::uint32_t* words[4] = { &lcgWord, &xorshiftWord, &mwcValue, &mwcCarry };
    for (std::size_t k = 0; k < 4; ++k) {
        *words[k] = ContentConfig::kKissStart[k];
        if (key.size() > k)
            *words[k] += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(key[k])));
    }
    mwcMultiplier = ContentConfig::kKissMwcMultiplier;

    for (std::size_t k = 0; k < substitution.size(); ++k)
        substitution[k] = static_cast<std::uint8_t>(k);
    for (int step = 0; step < ContentConfig::kCryptShuffleSteps; ++step) {
        const std::uint32_t first = nextRandom();
        const std::uint32_t second = nextRandom();
        std::swap(substitution[first & 0xFFu], substitution[second & 0xFFu]);
    }
    for (std::size_t k = 0; k < substitution.size(); ++k)
        inverse[substitution[k]] = static_cast<std::uint8_t>(k);
}

Crypt::~Crypt() = default;

std::uint32_t Crypt::nextRandom()
{
    lcgWord = ContentConfig::kKissLcgMultiplier * lcgWord + ContentConfig::kKissLcgIncrement;
    xorshiftWord ^= xorshiftWord << ContentConfig::kKissShiftA;
    xorshiftWord ^= xorshiftWord >> ContentConfig::kKissShiftB;
    xorshiftWord ^= xorshiftWord << ContentConfig::kKissShiftC;
    mwcProduct = mwcMultiplier * mwcValue + mwcCarry;
    mwcCarry = static_cast<std::uint32_t>(mwcProduct >> 32);
    mwcValue = static_cast<std::uint32_t>(mwcProduct);
    return lcgWord + xorshiftWord + mwcValue;
}

std::size_t Crypt::scrambleInPlace(std::string& text) const
{
    for (std::size_t p = 0; p < text.size(); ++p) {
        const auto byte = static_cast<std::uint8_t>(text[p]);
        text[p] = static_cast<char>(substitution[static_cast<std::uint8_t>(byte + p)]);
    }
    return text.size();
}

std::size_t Crypt::unscrambleInPlace(std::string& text) const
{
    for (std::size_t p = 0; p < text.size(); ++p) {
        const auto byte = static_cast<std::uint8_t>(text[p]);
        text[p] = static_cast<char>(static_cast<std::uint8_t>(inverse[byte] - p));
    }
    return text.size();
}

std::string Crypt::scramble(const std::string& text) const
{
    std::string bytes = text;
    scrambleInPlace(bytes);
    return base64Encode(bytes.data(), bytes.size());
}

std::string Crypt::unscramble(const std::string& base64Text) const
{
    std::string bytes = base64Decode(base64Text);
    unscrambleInPlace(bytes);
    return bytes;
}

std::string Crypt::base64Encode(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::string out;
    out.reserve((size * 8 + kBitsPerBase64Char - 1) / kBitsPerBase64Char);
    std::uint32_t bits = 0;
    int held = 0;
    for (std::size_t i = 0; i < size; ++i) {
        bits = (bits << 8) | bytes[i];
        held += 8;
        while (held >= kBitsPerBase64Char) {
            held -= kBitsPerBase64Char;
            out.push_back(kBase64Alphabet[(bits >> held) & 0x3Fu]);
        }
    }
    if (held > 0)
        out.push_back(kBase64Alphabet[(bits << (kBitsPerBase64Char - held)) & 0x3Fu]);
    return out;
}

std::string Crypt::base64Decode(const std::string& text)
{
    std::string out;
    out.reserve(text.size() * kBitsPerBase64Char / 8);
    std::uint32_t bits = 0;
    int held = 0;
    for (char c : text) {
        const int value = kBase64Decode[static_cast<unsigned char>(c)];
        if (value == kNotInAlphabet)
            continue;
        bits = (bits << kBitsPerBase64Char) | static_cast<std::uint32_t>(value);
        held += kBitsPerBase64Char;
        if (held >= 8) {
            held -= 8;
            out.push_back(static_cast<char>((bits >> held) & 0xFFu));
        }
    }
    return out;
}

namespace {

std::string programKey()
{
    std::string key;
    for (const char* c = ContentConfig::kProgramKey; *c != '\0'; ++c)
        key.push_back(*c);
    return key;
}

} // namespace

GlobalCrypt::GlobalCrypt() : Crypt(programKey()) {}

GlobalCrypt::~GlobalCrypt() = default;

const std::string& GlobalCrypt::getText(unsigned index) const
{
    static const std::string none;
    return index < kTextCount ? textPool()[index] : none;
}
