#pragma once
// Keyed byte substitution plus base64, turning any text into a printable one and
// back. Immutable after construction, so any thread may use one at once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class Crypt {
public:
    explicit Crypt(const std::string& key);
    virtual ~Crypt();

    // Substitutes every byte by its position, then base64 (no "=" padding).
    std::string scramble(const std::string& text) const;
    std::string unscramble(const std::string& base64Text) const;
    // The substitution alone, in place; answer the length.
    std::size_t scrambleInPlace(std::string& text) const;
    std::size_t unscrambleInPlace(std::string& text) const;

    static std::string base64Encode(const void* data, std::size_t size);
    // Characters outside the base64 alphabet (blanks, "=") are skipped.
    static std::string base64Decode(const std::string& text);

    const std::array<std::uint8_t, 256>& substitutionTable() const { return substitution; }
    const std::array<std::uint8_t, 256>& inverseTable() const { return inverse; }

private:
    std::uint32_t nextRandom();

    std::array<std::uint8_t, 256> substitution {};
    std::array<std::uint8_t, 256> inverse {};
    std::uint32_t lcgWord = 0;
    std::uint32_t xorshiftWord = 0;
    std::uint32_t mwcValue = 0;
    std::uint32_t mwcCarry = 0;
    std::uint64_t mwcProduct = 0;
    std::uint64_t mwcMultiplier = 0;
};

// The program-wide scrambler built with the program key, held by
// Vudarar::Executionner<GlobalCrypt>; created and destroyed on the UI thread.
class GlobalCrypt : public Crypt {
public:
    enum TextIndex : unsigned {
        kTextSeparator = 0,
        kTextJsonExtension = 1,
        kTextQuoteParenthesis = 2,
        kTextIntegerFormat = 3,
        kTextInstrumentTag = 4,
        kTextTemplatePreset = 5,
        kTextCount = 6,
    };

    GlobalCrypt();
    ~GlobalCrypt() override;

    // The pool text at `index`; an empty text beyond the pool.
    const std::string& getText(unsigned index) const;
};
