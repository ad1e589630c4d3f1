#pragma once
// The library's small XML document: a tree of nodes (elements and attributes in one child
// list), a bounded parser and a writer with tab indentation and CR LF line ends. Used by
// whichever thread loads or saves state; a tree belongs to one thread at a time.

#include <cstdint>

namespace Ysk::Z5M {

class XmlNode {
public:
    // Flags of addChild and the constructor.
    static constexpr int kAttribute = 0x1;
    static constexpr int kAppendToChildren = 0x2;
    // Size of addChildf's formatting area (terminator included).
    static constexpr int kFormatCapacity = 1024;
    // Formats longer than this are stored as they are.
    static constexpr int kMaxFormatLength = 128;
    // Deepest element nesting parseXml keeps; deeper elements are skipped.
    static constexpr int kMaxDepth = 256;
    // What a parse length of 0 or less stands for.
    static constexpr int kUnknownLength = 999999;

    XmlNode() = default;
    XmlNode(const char* name, const char* value, int flags);
    // Deletes the whole child list and every following sibling (iteratively along siblings).
    ~XmlNode();
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;

    // Null for a null name. With kAppendToChildren the node ends this node's children,
    // otherwise it becomes this node's next sibling.
    XmlNode* addChild(int flags, const char* name, const char* value);
    XmlNode* addChildf(int flags, const char* name, const char* format, ...);

    // The first node from this one along next whose name matches ignoring ASCII case;
    // recursive searches visit a node's children before its next sibling.
    XmlNode* find(const char* name, bool recursive);
    bool nameIs(const char* name) const;

    bool getBool(bool fallback) const;
    int getInt(int fallback) const;
    int getHex(int fallback) const;
    float getFloat(float fallback) const;
    // A new array (array delete) of the bytes written by hexEncode; null and 0 when the
    // value has fewer than two characters.
    std::uint8_t* getHexData(int* size) const;
    // At most capacity − 1 characters, terminated; null (and an empty text) without a value.
    const char* copyValue(char* out, int capacity) const;

    // A new text (array delete) of 2n upper-case hexadecimal digits; null for null bytes.
    static char* hexEncode(const std::uint8_t* bytes, int n);

    const char* getName() const { return name; }
    const char* getValue() const { return value; }
    XmlNode* getFirstChild() const { return firstChild; }
    XmlNode* getNext() const { return next; }
    bool isAttributeNode() const { return isAttribute != 0; }

    // Replaces the value with a copy of text (null clears it).
    void setValue(const char* text);
    void setFirstChild(XmlNode* child) { firstChild = child; }
    void setNext(XmlNode* sibling) { next = sibling; }

private:
    char* name = nullptr;
    char* value = nullptr;
    XmlNode* firstChild = nullptr;
    XmlNode* next = nullptr;
    std::uint8_t isAttribute = 0;
};

// The root element, or null when the text does not start with an element. Reading stops at
// the given length or the first NUL, whichever comes first.
XmlNode* parseXml(const char* text, int length);
// A new terminated text (array delete) and its length; null when the root has no name.
char* writeXml(XmlNode* root, int* length, const char* comment, const char* encoding,
               bool allLeavesAsAttributes);
// The document's number reader: sign, digits, '.' or ',' fraction, 'e' exponent. False
// when neither integer nor fraction digits are present.
bool parseDecimal(const char* text, float* result);
} // namespace Ysk::Z5M
