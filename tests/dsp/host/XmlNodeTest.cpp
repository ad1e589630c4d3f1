/*
 * Exercises the XML tree from both ends: trees are built with addChild and written out, or parsed
 * from text and walked through getFirstChild and getNext. Attributes and child elements share one
 * sibling list, so a first child may be an attribute. Buffers returned by writing, hex encoding
 * and hex decoding belong to the caller and are held in unique_ptr. The later tests feed cut-off,
 * very deep and very long input to check that parsing stays inside the given length and still
 * returns a tree.
 */
#include "dsp/host/XmlNode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using Ysk::Z5M::parseDecimal;
using Ysk::Z5M::parseXml;
using Ysk::Z5M::writeXml;
using Ysk::Z5M::XmlNode;

namespace {

struct XmlDeleter {
    void operator()(XmlNode* node) const { delete node; }
};
using XmlTree = std::unique_ptr<XmlNode, XmlDeleter>;

// A text of size zero goes in as length 0, which parseXml takes as "read up to the terminator";
// c_str provides that terminator.
XmlTree parse(const std::string& text) { return XmlTree(parseXml(text.c_str(), static_cast<int>(text.size()))); }

// Takes ownership of the written buffer and turns a null result into the text "<null>", so a
// refused write can be compared like any other output.
std::string write(XmlNode* root, const char* comment = nullptr, const char* encoding = "UTF-8")
{
    int length = 0;
    std::unique_ptr<char[]> text(writeXml(root, &length, comment, encoding, false));
    if (!text)
        return "<null>";
    // The reported length leaves out the terminator, and equality with strlen also rules out a
    // null character inside the text.
    EXPECT_EQ(static_cast<std::size_t>(length), std::strlen(text.get()));
    return std::string(text.get(), static_cast<std::size_t>(length));
}

// With kAppendToChildren the new node becomes the last child of the receiver; without it the node
// is linked in right after the receiver.
constexpr int kChild = XmlNode::kAppendToChildren;
constexpr int kAttr = XmlNode::kAttribute | XmlNode::kAppendToChildren;

} // namespace

TEST(XmlNode, WritesDeclarationIndentationAndSelfClosingElements)
{
    XmlNode root("Z5Patch", nullptr, 0);
    root.addChild(kAttr, "Version", "1.0");
    XmlNode* part = root.addChild(kChild, "Z5Part", nullptr);
    part->addChild(kAttr, "Type", "Chorus");
    part->addChild(kAttr, "Name", "A");
    // An element whose only children are attributes closes itself, while one with a child element
    // gets its own end line. Each nesting level adds one tab, and lines end in CR LF.
    EXPECT_EQ(write(&root), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Z5Patch Version=\"1.0\">\r\n"
                            "\t<Z5Part Type=\"Chorus\" Name=\"A\"/>\r\n</Z5Patch>\r\n");
}

TEST(XmlNode, WritesTextElementsOnOneLineWithCommentAndOptionalEncoding)
{
    XmlNode root("Root", nullptr, 0);
    root.addChild(kChild, "Level", "0.5");
    // The comment gets a line of its own between declaration and root, and an element holding only
    // text keeps both tags on one line.
    EXPECT_EQ(write(&root, "c", ""), "<?xml version=\"1.0\"?>\r\n<!-- c -->\r\n<Root>\r\n"
                                     "\t<Level>0.5</Level>\r\n</Root>\r\n");
    // A default-constructed node has no name, and writeXml returns null for such a root.
    XmlNode unnamed;
    EXPECT_EQ(write(&unnamed), "<null>");
}

TEST(XmlNode, EscapesTheFiveCharactersAndKeepsEqualsInAttributes)
{
    const char* awkward = "say \"a\" & 'b' <c> d";
    XmlNode root("Root", nullptr, 0);
    // The equals sign inside the value must not be mistaken for the one that separates name and
    // value when the text is read back.
    root.addChild(kAttr, "Name", "A=B");
    root.addChild(kAttr, "Quote", awkward);
    root.addChild(kChild, "Text", awkward);
    const std::string text = write(&root);
    // One match is enough here, so the round trip below is what checks the attribute and the
    // element separately.
    EXPECT_NE(text.find("&quot;a&quot; &amp; &apos;b&apos; &lt;c&gt; d"), std::string::npos) << text;
    XmlTree back = parse(text);
    ASSERT_TRUE(back);
    EXPECT_STREQ(back->getFirstChild()->find("Name", false)->getValue(), "A=B");
    EXPECT_STREQ(back->getFirstChild()->find("Quote", false)->getValue(), awkward);
    // The search starts at the first attribute and still reaches the Text element, because both
    // kinds of node are in the same list.
    EXPECT_STREQ(back->getFirstChild()->find("Text", false)->getValue(), awkward);
}

TEST(XmlNode, FindIgnoresAsciiCaseOnlyAndSearchesChildrenBeforeSiblings)
{
    XmlNode root("Root", nullptr, 0);
    XmlNode* first = root.addChild(kChild, "First", nullptr);
    XmlNode* second = root.addChild(kChild, "MODE", "2");
    XmlNode* nested = first->addChild(kChild, "mode", "1");
    // Without the deep flag only the start node and its later siblings are compared, so the match
    // nested under First is passed over.
    EXPECT_EQ(root.getFirstChild()->find("Mode", false), second);
    // With the deep flag First's children are visited before its sibling MODE, so the nested node
    // wins although MODE is on a higher level.
    EXPECT_EQ(root.getFirstChild()->find("Mode", true), nested);
    EXPECT_EQ(root.find("Mode", true), nested);
    // A different last letter, a prefix and a longer word must all miss, so names are compared
    // over their full length.
    for (const char* miss : { "Mods", "Mod", "Modes", "" })
        EXPECT_EQ(root.find(miss, true), nullptr) << miss;
    EXPECT_TRUE(second->nameIs("mode"));
    EXPECT_FALSE(second->nameIs("mod"));
}

TEST(XmlNode, TypedGettersReadTheirFormsAndFallBack)
{
    struct BoolCase { const char* text; bool expected; };
    const BoolCase bools[] = { { "Off", false }, { "false", false }, { "0", false }, { "On", true },
                               { "ON", true },   { "true", true },   { "1", true },  { "yes", false } };
    // The fall-back is false, so a row expecting true passes only when the text itself is
    // recognised. On and ON show that case does not matter.
    for (const auto& c : bools)
        EXPECT_EQ(XmlNode("B", c.text, 0).getBool(false), c.expected) << c.text;
    EXPECT_FALSE(XmlNode("B", nullptr, 0).getBool(false));

    struct FloatCase { const char* text; float expected; };
    // A comma works as the decimal point, so "2,5" gives 2.5. The fall-back of -7 differs from the
    // other expected values, which ties the "abc" row to it.
    const FloatCase floats[] = { { "1.5e3", 1500.0f }, { "2,5", 2.5f }, { "abc", -7.0f },
                                 { " -0.25", -0.25f }, { "+4", 4.0f },  { ".5", 0.5f } };
    for (const auto& c : floats)
        EXPECT_FLOAT_EQ(XmlNode("F", c.text, 0).getFloat(-7.0f), c.expected) << c.text;

    struct HexCase { const char* text; int expected; };
    // "FF" is 15 * 16 + 15 = 255 and "0x1F" is 16 + 15 = 31, so the prefix is optional; "zz" has
    // no hex digit and gives the fall-back.
    const HexCase hexes[] = { { "FF", 255 }, { "0x1F", 31 }, { "zz", -1 } };
    for (const auto& c : hexes)
        EXPECT_EQ(XmlNode("H", c.text, 0).getHex(-1), c.expected) << c.text;

    EXPECT_EQ(XmlNode("I", "42", 0).getInt(-1), 42);
    EXPECT_EQ(XmlNode("I", "x", 0).getInt(-1), -1);
    // Leading blanks are skipped and reading stops at the first character that is not a digit, so
    // the unit is ignored.
    EXPECT_EQ(XmlNode("I", " -17dB", 0).getInt(0), -17);
    // A number too large for int is held at the largest int instead of wrapping.
    EXPECT_EQ(XmlNode("I", "99999999999999999999", 0).getInt(0), 2147483647);
    float unused = 0.0f;
    // A sign and a point without any digit do not count as a number.
    EXPECT_FALSE(parseDecimal("-.", &unused));
}

TEST(XmlNode, HexDataRoundTripsAndCopyValueKeepsCapacityMinusOne)
{
    // 0x7F and 0x80 lie on either side of the signed char limit, so sign extension in the encoder
    // would show up in the digits.
    const std::uint8_t bytes[] = { 0x00, 0x7F, 0x80, 0xFF, 0x1A };
    std::unique_ptr<char[]> hex(XmlNode::hexEncode(bytes, 5));
    EXPECT_STREQ(hex.get(), "007F80FF1A");
    EXPECT_EQ(XmlNode::hexEncode(nullptr, 3), nullptr);
    // Eleven digits make five whole pairs; the odd last digit is dropped and the size stays 5.
    std::string odd = std::string(hex.get()) + "C";
    XmlNode node("Data", odd.c_str(), 0);
    int size = 0;
    std::unique_ptr<std::uint8_t[]> decoded(node.getHexData(&size));
    ASSERT_EQ(size, 5);
    EXPECT_EQ(0, std::memcmp(decoded.get(), bytes, 5));
    XmlNode shortValue("Data", "A", 0);
    // A single digit forms no pair, so the result is null and the size, still 5 from the call
    // before, is set to 0.
    EXPECT_EQ(shortValue.getHexData(&size), nullptr);
    EXPECT_EQ(size, 0);

    char out[4] = { 'x', 'x', 'x', 'x' };
    XmlNode value("V", "abcdef", 0);
    // A capacity of 4 leaves room for three characters and the terminator. The return value is the
    // node's full text, not the shortened copy.
    EXPECT_STREQ(value.copyValue(out, 4), "abcdef");
    EXPECT_STREQ(out, "abc");
    XmlNode empty("V", nullptr, 0);
    // A node without a value still terminates the buffer, which held "abc" until now.
    EXPECT_EQ(empty.copyValue(out, 4), nullptr);
    EXPECT_STREQ(out, "");
}

TEST(XmlNode, AddChildAppendsWithFlagAndInsertsAfterWithoutIt)
{
    XmlNode root("Root", nullptr, 0);
    XmlNode* a = root.addChild(kChild, "A", nullptr);
    XmlNode* b = root.addChild(kChild, "B", nullptr);
    // Called on A without the append flag, this makes C a sibling and not a child, giving the
    // order A, C, B.
    XmlNode* inserted = a->addChild(0, "C", nullptr);
    EXPECT_EQ(a->getNext(), inserted);
    EXPECT_EQ(inserted->getNext(), b);
    EXPECT_EQ(root.addChild(kChild, nullptr, "v"), nullptr);

    XmlNode* formatted = root.addChildf(kAttr, "F", "%d-%s", 7, "x");
    EXPECT_STREQ(formatted->getValue(), "7-x");
    EXPECT_TRUE(formatted->isAttributeNode());
    // This format is 132 characters long, and the node receives it as it stands: the value still
    // begins with "%d" and not with 7.
    const std::string longFormat = "%d" + std::string(130, 'z');
    XmlNode* unformatted = root.addChildf(kChild, "L", longFormat.c_str(), 7);
    EXPECT_EQ(unformatted->getValue(), longFormat);
    EXPECT_EQ(root.addChildf(kChild, "N", nullptr)->getValue(), nullptr);
}

TEST(XmlNode, ParsesAfterBlanksAndRefusesOtherStarts)
{
    // The closing tag that does not match still ends the root, and the text after it adds no node.
    XmlTree tree = parse(" \t\r\n<?xml version=\"1.0\"?>\r\n<!-- note -->\r\n<Root A=\"1\"><Child>text</Child>"
                         "trailing text<Other/></Wrong>ignored");
    ASSERT_TRUE(tree);
    EXPECT_STREQ(tree->getName(), "Root");
    XmlNode* attribute = tree->getFirstChild();
    ASSERT_NE(attribute, nullptr);
    EXPECT_TRUE(attribute->isAttributeNode());
    EXPECT_STREQ(attribute->getValue(), "1");
    XmlNode* child = attribute->getNext();
    ASSERT_NE(child, nullptr);
    EXPECT_STREQ(child->getValue(), "text");
    ASSERT_NE(child->getNext(), nullptr);
    EXPECT_STREQ(child->getNext()->getName(), "Other");
    EXPECT_EQ(child->getNext()->getNext(), nullptr);
    // Text that follows a child element is not stored as the root's value.
    EXPECT_EQ(tree->getValue(), nullptr);

    // Only blanks may come before the first tag; letters or a UTF-8 byte order mark make the
    // parser return null.
    EXPECT_FALSE(parse("abc<Root/>"));
    EXPECT_FALSE(parse("\xEF\xBB\xBF<Root/>"));
    EXPECT_FALSE(parse(""));
}

TEST(XmlNode, LengthZeroReadsUpToTheTerminator)
{
    const char* text = "<Root><A/></Root>";
    XmlTree tree(parseXml(text, 0));
    ASSERT_TRUE(tree);
    EXPECT_STREQ(tree->getFirstChild()->getName(), "A");
}

TEST(XmlNodeSanitized, EntitiesAtTheEndReadNothingPastTheInput)
{
    for (const char* tail : { "&amp", "&quo", "&a", "&l", "&" }) {
        const std::string text = std::string("<R>x") + tail;
        // An exact-size heap copy without a terminator, so a read past it is caught.
        std::unique_ptr<char[]> exact(new char[text.size()]);
        std::memcpy(exact.get(), text.data(), text.size());
        XmlTree tree(parseXml(exact.get(), static_cast<int>(text.size())));
        ASSERT_TRUE(tree) << tail;
        // An entity without its semicolon stays as literal text, so "&amp" is kept with all four
        // characters.
        EXPECT_EQ(std::string(tree->getValue()), std::string("x") + tail) << tail;
    }
    XmlTree decoded = parse("<R>&lt;&gt;&amp;&quot;&apos;</R>");
    EXPECT_STREQ(decoded->getValue(), "<>&\"'");
}

TEST(XmlNodeSanitized, DeepNestingIsCutWithoutRecursionOrOverrun)
{
    constexpr int kDepth = 100000;
    std::string text;
    text.reserve(kDepth * 8);
    // The quoted '>' must be read as part of the attribute value and not as the end of the tag.
    for (int i = 0; i < kDepth; ++i)
        text += "<a x='>'>";
    for (int i = 0; i < kDepth; ++i)
        text += "</a>";
    text += "<b/>";
    std::unique_ptr<char[]> exact(new char[text.size()]);
    std::memcpy(exact.get(), text.data(), text.size());
    XmlTree tree(parseXml(exact.get(), static_cast<int>(text.size())));
    ASSERT_TRUE(tree);
    int depth = 0;
    // Each kept element has its attribute first and the nested element as that attribute's
    // sibling, so one step down and one across reaches the next level.
    for (XmlNode* element = tree.get(); element != nullptr;) {
        ++depth;
        XmlNode* attribute = element->getFirstChild();
        ASSERT_NE(attribute, nullptr);
        EXPECT_STREQ(attribute->getValue(), ">");
        element = attribute->getNext();
    }
    // Levels beyond kMaxDepth are left out of the tree, but the parse still succeeds.
    EXPECT_EQ(depth, XmlNode::kMaxDepth);

    // Unterminated deep nesting ends at the input's end.
    std::string unterminated;
    for (int i = 0; i < kDepth; ++i)
        unterminated += "<a>";
    XmlTree partial = parse(unterminated);
    EXPECT_TRUE(partial);
}

TEST(XmlNodeSanitized, LongSiblingListsAreDestroyedIteratively)
{
    constexpr int kSiblings = 1000000;
    std::string text = "<R>";
    // Each sibling takes four characters, and the root's two tags take seven, which fits in the
    // extra eight.
    text.reserve(kSiblings * 4 + 8);
    for (int i = 0; i < kSiblings; ++i)
        text += "<a/>";
    text += "</R>";
    XmlTree tree = parse(text);
    ASSERT_TRUE(tree);
    int count = 0;
    for (XmlNode* node = tree->getFirstChild(); node != nullptr; node = node->getNext())
        ++count;
    EXPECT_EQ(count, kSiblings);
    // Destruction happens here inside the test; one stack frame per sibling would mean a million
    // nested calls.
    tree.reset();
}

TEST(XmlNodeSanitized, MalformedTextGivesPartialTrees)
{
    // Each input begins with '<' and then breaks off or is malformed, and the parser must return a
    // tree and not null for all of them, even for '<' alone.
    const char* inputs[] = { "<", "<R", "<R A=", "<R A=\"unterminated", "<R A='1' B", "<R><!-- x", "<R>text<",
                             "<R/><", "<R A=x/>", "<R>&#x41;</R>" };
    for (const char* input : inputs) {
        const std::size_t size = std::strlen(input);
        std::unique_ptr<char[]> exact(new char[size]);
        std::memcpy(exact.get(), input, size);
        XmlTree tree(parseXml(exact.get(), static_cast<int>(size)));
        EXPECT_TRUE(tree) << input;
    }
}
