#include "engine/content/Crypt.h"
#include "framework/threading/Executionner.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

const std::vector<std::string>& keys()
{
    static const std::vector<std::string> list = { "", "KEY", "ABCDE", "zz\x80\xff", std::string("\0\x01\x02\x03", 4) };
    return list;
}

} // namespace

TEST(Crypt, RoundTripsRandomBytesUnderEveryKey)
{
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 700);
    for (const auto& key : keys()) {
        const Crypt crypt(key);
        for (int round = 0; round < 40; ++round) {
            std::string text(static_cast<std::size_t>(length(random)), '\0');
            for (auto& c : text)
                c = static_cast<char>(byte(random));
            text += std::string("\0\x80\xff", 3);

            EXPECT_EQ(crypt.unscramble(crypt.scramble(text)), text);
            std::string inPlace = text;
            EXPECT_EQ(crypt.scrambleInPlace(inPlace), text.size());
            EXPECT_EQ(crypt.unscrambleInPlace(inPlace), text.size());
            EXPECT_EQ(inPlace, text);
        }
    }
}

TEST(Crypt, EmptyTextsStayEmpty)
{
    const Crypt crypt("KEY");
    EXPECT_EQ(crypt.scramble(""), "");
    EXPECT_EQ(crypt.unscramble(""), "");
    std::string empty;
    EXPECT_EQ(crypt.scrambleInPlace(empty), 0u);
    EXPECT_EQ(crypt.unscrambleInPlace(empty), 0u);
}

TEST(Crypt, EncodesBase64WithoutPaddingAndDecodesLeniently)
{
    struct Case {
        const char* plain;
        const char* encoded;
    };
    const Case cases[] = { { "", "" }, { "f", "Zg" }, { "fo", "Zm8" }, { "foo", "Zm9v" }, { "foob", "Zm9vYg" },
                           { "fooba", "Zm9vYmE" }, { "foobar", "Zm9vYmFy" } };
    for (const auto& c : cases) {
        const std::string plain = c.plain;
        EXPECT_EQ(Crypt::base64Encode(plain.data(), plain.size()), c.encoded) << c.plain;
        EXPECT_EQ(Crypt::base64Decode(c.encoded), plain) << c.encoded;
    }
    for (const char* text : { "Zm9vYg==", "Zm 9v\nYg", " Z\tm9vY g=" })
        EXPECT_EQ(Crypt::base64Decode(text), "foob") << text;
    const std::string high = "\xff\xfe\x00\x80";
    EXPECT_EQ(Crypt::base64Decode(Crypt::base64Encode(high.data(), 4)), std::string(high.data(), 4));
}

TEST(Crypt, SubstitutionRepeatsEvery256Positions)
{
    const Crypt crypt("ABCDE");
    std::string text(257, 'q');
    crypt.scrambleInPlace(text);
    EXPECT_EQ(text[256], text[0]);
    EXPECT_NE(text[1], text[0]);
}

TEST(Crypt, TablesAreInversePermutations)
{
    for (const auto& key : keys()) {
        const Crypt crypt(key);
        const auto& forward = crypt.substitutionTable();
        const auto& inverse = crypt.inverseTable();
        EXPECT_EQ(std::set<int>(forward.begin(), forward.end()).size(), 256u);
        for (int k = 0; k < 256; ++k)
            EXPECT_EQ(inverse[forward[static_cast<std::size_t>(k)]], k);
    }
}

TEST(Crypt, OnlyTheFirstFourKeyCharactersShapeTheTables)
{
    EXPECT_EQ(Crypt("ABCDE").substitutionTable(), Crypt("ABCDXYZ").substitutionTable());
    EXPECT_EQ(Crypt("").substitutionTable(), Crypt(std::string(4, '\0')).substitutionTable());
    EXPECT_NE(Crypt("ABCDE").substitutionTable(), Crypt("ABCE").substitutionTable());
    EXPECT_NE(Crypt("").substitutionTable(), Crypt("A").substitutionTable());
}

using GlobalCryptTest = Felu::Test::SingletonFixture;

TEST_F(GlobalCryptTest, HoldsTheProgramTexts)
{
    const GlobalCrypt* crypt = Vudarar::Executionner<GlobalCrypt>::getInstance();
    ASSERT_NE(crypt, nullptr);
    const char* expected[] = { "/", ".json", "\")", "%d", "@VorInstrument", "TemplatePreset" };
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(crypt->getText(i), expected[i]) << i;
    EXPECT_EQ(crypt->getText(GlobalCrypt::kTextInstrumentTag), "@VorInstrument");
    EXPECT_EQ(crypt->getText(6), "");
    EXPECT_EQ(crypt->unscramble(crypt->scramble("state")), "state");
}

TEST_F(GlobalCryptTest, IsMadeAnewAfterTheHoldersAreDestroyed)
{
    GlobalCrypt* first = Vudarar::Executionner<GlobalCrypt>::getInstance();
    EXPECT_EQ(Vudarar::Executionner<GlobalCrypt>::getInstance(), first);
    const std::string scrambled = first->scramble("same key");
    Vudarar::destroyExecutionners(nullptr);
    EXPECT_EQ(Vudarar::Executionner<GlobalCrypt>::getInstance(true), nullptr);
    GlobalCrypt* second = Vudarar::Executionner<GlobalCrypt>::getInstance();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->unscramble(scrambled), "same key");
}
