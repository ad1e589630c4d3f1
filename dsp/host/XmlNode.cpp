/*
 * Reads XML text into a tree of XmlNode objects and writes such a tree back as text. The parser
 * walks one pointer through a bounded text; parseElement and parseLevel call each other for nested
 * elements, and attributes become child nodes carrying a flag, placed ahead of the element
 * children in the same list. The writer walks that list twice for each node, first for attributes
 * and then for elements. A node owns copies of its name and value, its children and its following
 * siblings. The getters convert the stored text on each call and fall back when it is absent or
 * unusable.
 */
#include "dsp/host/XmlNode.h"

#include "dsp/base/files/ByteBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Ysk::Z5M {

namespace XmlNodeHelpers {

constexpr int kWriterCapacity = 1024;
constexpr char kCaseBit = 0x20;

// Null stays null, which keeps a node without a value distinct from one with an empty value.
char* copyText(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

// Deletes a sibling list one node at a time, so that long lists do not recurse.
void deleteSiblings(XmlNode* node)
{
    while (node != nullptr) {
        XmlNode* following = node->getNext();
        // The node is cut off before deletion because its destructor deletes whatever next still
        // points to, which would free the rest of the list under this loop.
        node->setNext(nullptr);
        delete node;
        node = following;
    }
}

bool namesMatch(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    for (;; ++a, ++b) {
        // Setting bit 0x20 folds letter case: 'A' (0x41) and 'a' (0x61) both become 0x61. It also
        // makes a few punctuation pairs equal, such as '[' and '{'.
        if ((*a | kCaseBit) != (*b | kCaseBit))
            return false;
        // The terminator and a space both fold to 0x20 and pass the test above, so the end is
        // decided on the unfolded characters.
        if (*a == 0 || *b == 0)
            return *a == *b;
    }
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads digits and an optional '.' or ',' fraction; false when there are no digits.
bool readMantissa(const char*& p, double* result)
{
    bool digits = false;
    double number = 0.0;
    while (*p >= '0' && *p <= '9') {
        number = number * 10.0 + (*p++ - '0');
        digits = true;
    }
    // Point and comma are both accepted whatever the C locale, so "1,5" reads as 1.5. Digits on
    // one side are enough: ".5" and "5." succeed, a lone "." does not.
    if (*p == '.' || *p == ',') {
        ++p;
        double scale = 0.1;
        while (*p >= '0' && *p <= '9') {
            number += (*p++ - '0') * scale;
            scale *= 0.1;
            digits = true;
        }
    }
    *result = number;
    return digits;
}

bool readNumber(const char*& p, double* result, bool allowExponent)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    double number = 0.0;
    if (!readMantissa(p, &number))
        return false;
    // The exponent is read by this same function with exponents switched off, so they cannot nest.
    // "2e3" gives 2000, while "5e" has no exponent digits and stays 5.
    if (allowExponent && (*p == 'e' || *p == 'E')) {
        ++p;
        double exponent = 0.0;
        if (readNumber(p, &exponent, false))
            number *= std::pow(10.0, exponent);
    }
    *result = negative ? -number : number;
    return true;
}

// Parses one bounded text; every read goes through at(), which answers 0 past the end.
class XmlParser {
public:
    XmlParser(const char* text, int length)
    {
        const std::size_t limit = static_cast<std::size_t>(length > 0 ? length : XmlNode::kUnknownLength);
        // A NUL ends the text even when length reaches beyond it; without a positive length,
        // kUnknownLength bounds the search.
        const void* nul = std::memchr(text, 0, limit);
        begin = text;
        end = nul != nullptr ? static_cast<const char*>(nul) : text + limit;
        p = text;
    }

    XmlNode* parse()
    {
        while (p < end && isBlank(*p))
            ++p;
        // Apart from leading blanks, the text must open with '<'; anything else in front, even a
        // byte order mark, gives null.
        if (p >= end || *p != '<')
            return nullptr;
        while (p < end) {
            skipTo('<');
            if (p >= end)
                return nullptr;
            if (at(1) == '!' || at(1) == '?' || at(1) == '/') {
                skipPast('>');
                continue;
            }
            // The first element becomes the root and ends the parse, so whatever follows it is not
            // read.
            if (XmlNode* root = parseElement(1))
                return root;
        }
        return nullptr;
    }

private:
    char at(std::ptrdiff_t ahead) const { return end - p > ahead ? p[ahead] : 0; }

    void skipTo(char c)
    {
        while (p < end && *p != c)
            ++p;
    }

    void skipPast(char c)
    {
        skipTo(c);
        if (p < end)
            ++p;
    }

    // Copies [from, to) with entities decoded; an entity is decoded only when it fits.
    static char* decode(const char* from, const char* to)
    {
        // Decoding never lengthens the text, so the raw length plus a terminator is always enough
        // room.
        char* out = new char[static_cast<std::size_t>(to - from) + 1];
        char* w = out;
        while (from < to) {
            // The shortest entity, "&lt;", has four characters, so this test also keeps the reads
            // of from[1] and from[2] inside the range.
            if (*from == '&' && to - from > 3) {
                const char first = from[1];
                int consumed = 0;
                char decoded = 0;
                if (first == 'a') {
                    // Entities are told apart by their first letters: "ap" means the six
                    // characters of "&apos;", any other 'a' the five of "&amp;". Others, such as
                    // numeric references, are copied as they stand.
                    const bool apostrophe = from[2] == 'p';
                    consumed = apostrophe ? 6 : 5;
                    decoded = apostrophe ? '\'' : '&';
                } else if (first == 'g') {
                    consumed = 4;
                    decoded = '>';
                } else if (first == 'l') {
                    consumed = 4;
                    decoded = '<';
                } else if (first == 'q') {
                    consumed = 6;
                    decoded = '"';
                }
                if (consumed > 0 && to - from >= consumed) {
                    *w++ = decoded;
                    // Jumping past the whole entity means the result is not decoded again:
                    // "&amp;lt;" becomes "&lt;", not "<".
                    from += consumed;
                    continue;
                }
            }
            *w++ = *from++;
        }
        *w = 0;
        return out;
    }

    static bool endsName(char c)
    {
        return isBlank(c) || c == '"' || c == '\'' || c == '/' || c == '<' || c == '=' || c == '>' || c == 0;
    }

    const char* readNameEnd()
    {
        const char* start = p;
        while (p < end && !endsName(*p))
            ++p;
        const char* stop = p;
        while (stop > start && isBlank(stop[-1]))
            --stop;
        return stop;
    }

    static void appendChild(XmlNode* parent, XmlNode*& last, XmlNode* child)
    {
        // The caller keeps the tail in last, so appending needs no walk through the list. The same
        // tail serves attributes and then elements, which keeps document order.
        if (last == nullptr)
            parent->setFirstChild(child);
        else
            last->setNext(child);
        last = child;
    }

    // p is at '<'. Returns the element (null when it lies deeper than kMaxDepth).
    XmlNode* parseElement(int depth)
    {
        ++p;
        const char* nameStart = p;
        const char* nameEnd = readNameEnd();
        char* name = decode(nameStart, nameEnd);
        XmlNode* node = new XmlNode(name, nullptr, 0);
        delete[] name;
        XmlNode* last = nullptr;
        bool complete = false;
        while (p < end) {
            const char c = *p;
            if (c == '>') {
                // A '/' directly before the '>' marks an element without content. The slash itself
                // was passed by the separator branch below.
                complete = p > begin && p[-1] == '/';
                ++p;
                break;
            }
            // Stepping over separators guarantees progress, since parseAttribute expects to start
            // on a name character.
            if (isBlank(c) || c == '"' || c == '\'' || c == '/' || c == '=' || c == '<') {
                ++p;
                continue;
            }
            parseAttribute(node, last);
        }
        // The depth test comes after the start tag has been read, so p already stands behind the
        // tag and complete tells whether there is content to skip. Returning null makes the parent
        // drop this element and go on with its siblings.
        if (depth > XmlNode::kMaxDepth) {
            delete node;
            if (!complete)
                skipContent();
            return nullptr;
        }
        // Text that ends inside the tag still yields the node with the attributes read so far.
        if (complete || p >= end)
            return node;
        // Tabs and line breaks before the text are dropped but spaces are kept: "<a>\n\t<b/>"
        // gives a no value, while "<a> x</a>" gives " x". Text after the first child is passed
        // over by parseLevel.
        while (p < end && (*p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
        const char* textStart = p;
        skipTo('<');
        if (p > textStart) {
            char* text = decode(textStart, p);
            node->setValue(text);
            delete[] text;
        }
        parseLevel(node, last, depth + 1);
        return node;
    }

    // Reads name="value" (or 'value'); the value ends only at its matching quote.
    void parseAttribute(XmlNode* element, XmlNode*& last)
    {
        const char* nameStart = p;
        const char* nameEnd = readNameEnd();
        if (nameEnd == nameStart) {
            ++p;
            return;
        }
        if (p >= end || *p != '=')
            return; // a bare name carries no value; it is dropped
        ++p;
        const char* valueStart = p;
        const char* valueEnd = p;
        // The opening quote decides the closing one, so title="it's > 1" keeps its apostrophe and
        // its '>'. Without a closing quote the value runs to the end of the text.
        if (p < end && (*p == '"' || *p == '\'')) {
            const char quote = *p++;
            valueStart = p;
            skipTo(quote);
            valueEnd = p;
            if (p < end)
                ++p;
        } else {
            while (p < end && !isBlank(*p) && *p != '>' && *p != '<' && *p != '/')
                ++p;
            valueEnd = p;
        }
        char* attributeName = decode(nameStart, nameEnd);
        char* attributeValue = decode(valueStart, valueEnd);
        appendChild(element, last, new XmlNode(attributeName, attributeValue, XmlNode::kAttribute));
        delete[] attributeName;
        delete[] attributeValue;
    }

    // Children of parent until its closing tag or the end of the text.
    void parseLevel(XmlNode* parent, XmlNode*& last, int depth)
    {
        while (p < end) {
            skipTo('<');
            if (p >= end)
                return;
            const char following = at(1);
            if (following == '!' || following == '?') {
                skipPast('>');
                continue;
            }
            // Any closing tag ends the current level; its name is not compared with the element's.
            if (following == '/') {
                skipPast('>');
                return;
            }
            if (XmlNode* child = parseElement(depth))
                appendChild(parent, last, child);
        }
    }

    // Skips an element's content without recursion, counting nested opening and closing tags.
    void skipContent()
    {
        // Starts at 1 for the element whose start tag parseElement has already consumed; its own
        // closing tag brings the count to 0.
        int open = 1;
        while (p < end && open > 0) {
            skipTo('<');
            if (p >= end)
                return;
            const char following = at(1);
            if (following == '!' || following == '?') {
                skipPast('>');
                continue;
            }
            if (following == '/') {
                skipPast('>');
                --open;
                continue;
            }
            ++p;
            while (p < end && *p != '>') {
                // Quoted values are jumped over whole, so a '>' inside one does not end the tag
                // and upset the count.
                if (*p == '"' || *p == '\'') {
                    const char quote = *p++;
                    skipTo(quote);
                }
                if (p < end)
                    ++p;
            }
            if (p < end) {
                // A self-closing tag has no closing tag to come, so it must not raise the count.
                if (p[-1] != '/')
                    ++open;
                ++p;
            }
        }
    }

    const char* begin;
    const char* end;
    const char* p;
};

bool needsEscaping(const char* text)
{
    return std::strpbrk(text, "\"&'<>") != nullptr;
}

void appendText(ByteBuffer& out, const char* text) { out.append(text, static_cast<int>(std::strlen(text))); }

// Escapes the same five characters that decode turns back, so a value survives writing and
// reading. Text without them goes out in one append.
void appendEscaped(ByteBuffer& out, const char* text)
{
    if (!needsEscaping(text)) {
        appendText(out, text);
        return;
    }
    for (const char* c = text; *c != 0; ++c) {
        switch (*c) {
        case '"': appendText(out, "&quot;"); break;
        case '&': appendText(out, "&amp;"); break;
        case '\'': appendText(out, "&apos;"); break;
        case '<': appendText(out, "&lt;"); break;
        case '>': appendText(out, "&gt;"); break;
        default: out.append(c, 1); break;
        }
    }
}

void appendTabs(ByteBuffer& out, int depth)
{
    for (int i = 0; i < depth; ++i)
        out.append("\t", 1);
}

bool writtenAsAttribute(const XmlNode* node, bool allLeavesAsAttributes)
{
    // A value is required because an attribute has to be written as name="value"; a flagged node
    // without one, or with children, becomes an element.
    return node->getFirstChild() == nullptr && node->getValue() != nullptr
        && (node->isAttributeNode() || allLeavesAsAttributes);
}

void writeSiblings(ByteBuffer& out, const XmlNode* node, int depth, bool allLeaves)
{
    static constexpr const char* kLineEnd = "\r\n";
    // A node without a name ends the list here, because no tag can be written for it.
    for (; node != nullptr && node->getName() != nullptr; node = node->getNext()) {
        // Below the root, the parent has already put such a node in its start tag. The root has no
        // parent, so it is written as an element even when it qualifies as an attribute.
        if (depth > 0 && writtenAsAttribute(node, allLeaves))
            continue;
        appendTabs(out, depth);
        out.append("<", 1);
        appendText(out, node->getName());
        bool elementChildren = false;
        // This first walk writes the attributes and notes whether any child needs an element of
        // its own, which decides how the tag is closed.
        for (const XmlNode* child = node->getFirstChild(); child != nullptr; child = child->getNext()) {
            if (writtenAsAttribute(child, allLeaves)) {
                out.append(" ", 1);
                appendText(out, child->getName());
                out.append("=\"", 2);
                appendEscaped(out, child->getValue());
                out.append("\"", 1);
            } else {
                elementChildren = true;
            }
        }
        // An empty but present value does not take this short form: it is written as an opening
        // and a closing tag.
        if (node->getValue() == nullptr && !elementChildren) {
            appendText(out, "/>");
            appendText(out, kLineEnd);
            continue;
        }
        out.append(">", 1);
        if (node->getValue() != nullptr) {
            if (elementChildren) {
                appendText(out, kLineEnd);
                appendTabs(out, depth + 1);
            }
            appendEscaped(out, node->getValue());
        }
        if (elementChildren) {
            appendText(out, kLineEnd);
            // Recursion follows depth alone; siblings are handled by the loop, so a long list does
            // not deepen the stack.
            writeSiblings(out, node->getFirstChild(), depth + 1, allLeaves);
            appendTabs(out, depth);
        }
        out.append("</", 2);
        appendText(out, node->getName());
        out.append(">", 1);
        appendText(out, kLineEnd);
    }
}

} // namespace XmlNodeHelpers

XmlNode::XmlNode(const char* name, const char* value, int flags)
    : name(XmlNodeHelpers::copyText(name)), value(XmlNodeHelpers::copyText(value)),
      isAttribute((flags & kAttribute) != 0 ? 1 : 0)
{
}

// Null removes the value. text must not point into the node's current value, because the old
// buffer is freed before the copy is made.
void XmlNode::setValue(const char* text)
{
    delete[] value;
    value = XmlNodeHelpers::copyText(text);
}

// Deleting a node takes its children and all siblings after it along. To delete one node alone,
// first relink its neighbour and clear its next pointer, as deleteSiblings does.
XmlNode::~XmlNode()
{
    delete[] name;
    delete[] value;
    XmlNodeHelpers::deleteSiblings(firstChild);
    XmlNodeHelpers::deleteSiblings(next);
}

XmlNode* XmlNode::addChild(int flags, const char* childName, const char* childValue)
{
    if (childName == nullptr)
        return nullptr;
    XmlNode* node = new XmlNode(childName, childValue, flags);
    // With kAppendToChildren the node goes to the end of this node's children, found by walking
    // the list. Otherwise it becomes the sibling right after this node, so adding B and then C to
    // A gives A, C, B.
    if ((flags & kAppendToChildren) != 0) {
        if (firstChild == nullptr) {
            firstChild = node;
        } else {
            XmlNode* last = firstChild;
            while (last->next != nullptr)
                last = last->next;
            last->next = node;
        }
    } else {
        node->next = next;
        next = node;
    }
    return node;
}

XmlNode* XmlNode::addChildf(int flags, const char* childName, const char* format, ...)
{
    // A format above kMaxFormatLength is stored literally with its arguments unused, and a null
    // one makes a node without a value. Expanded text is cut to fit kFormatCapacity.
    if (format == nullptr || std::strlen(format) > static_cast<std::size_t>(kMaxFormatLength))
        return addChild(flags, childName, format);
    char text[kFormatCapacity];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return addChild(flags, childName, text);
}

// Searches this node and the siblings after it, so a search among children starts from the first
// child. When recursive, a node's descendants come before its next sibling, and attribute nodes
// can match too.
XmlNode* XmlNode::find(const char* wanted, bool recursive)
{
    for (XmlNode* node = this; node != nullptr; node = node->next) {
        if (XmlNodeHelpers::namesMatch(node->name, wanted))
            return node;
        if (recursive && node->firstChild != nullptr)
            if (XmlNode* found = node->firstChild->find(wanted, true))
                return found;
    }
    return nullptr;
}

bool XmlNode::nameIs(const char* wanted) const { return XmlNodeHelpers::namesMatch(name, wanted); }

bool XmlNode::getBool(bool fallback) const
{
    if (value == nullptr)
        return fallback;
    const char first = value[0];
    // "on" is recognised by two letters, 't' and '1' by the first character alone; all other text
    // yields the fallback.
    if ((first == 'O' || first == 'o') && (value[1] == 'n' || value[1] == 'N'))
        return true;
    if (first == 'T' || first == 't' || first == '1')
        return true;
    return fallback;
}

int XmlNode::getInt(int fallback) const
{
    if (value == nullptr)
        return fallback;
    char* end = nullptr;
    const long result = std::strtol(value, &end, 10);
    // Without any digits strtol leaves end at the start, which selects the fallback; trailing text
    // is ignored, so "12 dB" gives 12. The clamp matters where long is wider than int.
    if (end == value)
        return fallback;
    return static_cast<int>(std::clamp<long>(result, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int XmlNode::getHex(int fallback) const
{
    if (value == nullptr)
        return fallback;
    unsigned int result = 0;
    bool any = false;
    for (const char* c = value; *c != 0; ++c) {
        const int digit = XmlNodeHelpers::hexDigit(*c);
        // Characters that are not hex digits are passed over, so "0x1F" and "#1F" both give 31.
        // Beyond eight digits the shift pushes the earliest ones out of a 32-bit value.
        if (digit < 0)
            continue;
        result = (result << 4) | static_cast<unsigned int>(digit);
        any = true;
    }
    return any ? static_cast<int>(result) : fallback;
}

float XmlNode::getFloat(float fallback) const
{
    float result = 0.0f;
    if (value == nullptr || !parseDecimal(value, &result))
        return fallback;
    return result;
}

// The caller owns the returned array and frees it with delete[]. Fewer than two characters give
// null and a size of 0.
std::uint8_t* XmlNode::getHexData(int* size) const
{
    *size = 0;
    if (value == nullptr)
        return nullptr;
    const std::size_t length = std::strlen(value);
    if (length < 2)
        return nullptr;
    // An odd last character is dropped: "A1B" gives the single byte 0xA1.
    const int count = static_cast<int>(length / 2);
    std::uint8_t* bytes = new std::uint8_t[static_cast<std::size_t>(count)];
    for (int i = 0; i < count; ++i) {
        const int high = XmlNodeHelpers::hexDigit(value[2 * i]);
        const int low = XmlNodeHelpers::hexDigit(value[2 * i + 1]);
        // A character that is not a hex digit counts as 0 but keeps its place, so "G5" gives 0x05
        // and later pairs stay aligned.
        bytes[i] = static_cast<std::uint8_t>(((high < 0 ? 0 : high) << 4) | (low < 0 ? 0 : low));
    }
    *size = count;
    return bytes;
}

// Returns the node's own full value, not out, so a caller can still reach text that was cut: with
// capacity 4, "hello" leaves "hel" in out. The returned pointer lasts until the value is replaced
// or the node deleted.
const char* XmlNode::copyValue(char* out, int capacity) const
{
    if (out == nullptr || capacity <= 0)
        return value;
    if (value == nullptr) {
        out[0] = 0;
        return nullptr;
    }
    const std::size_t length = std::min(std::strlen(value), static_cast<std::size_t>(capacity - 1));
    std::memcpy(out, value, length);
    out[length] = 0;
    return value;
}

// Writes two digits a byte, high half first, so 0x3F becomes "3F" and getHexData can read it back.
// A count of zero or less gives an empty string; the caller frees the result with delete[].
char* XmlNode::hexEncode(const std::uint8_t* bytes, int n)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (bytes == nullptr)
        return nullptr;
    const int count = n > 0 ? n : 0;
    char* text = new char[2 * static_cast<std::size_t>(count) + 1];
    for (int i = 0; i < count; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 0xF];
    }
    text[2 * count] = 0;
    return text;
}

// The returned root belongs to the caller, and deleting it frees the whole tree. The tree holds
// copies, so the text may go once this returns.
XmlNode* parseXml(const char* text, int length)
{
    if (text == nullptr)
        return nullptr;
    XmlNodeHelpers::XmlParser parser(text, length);
    return parser.parse();
}

char* writeXml(XmlNode* root, int* length, const char* comment, const char* encoding, bool allLeavesAsAttributes)
{
    using namespace XmlNodeHelpers;
    // The length is zeroed before any early return, so the caller never sees a stale count beside
    // a null result.
    if (length != nullptr)
        *length = 0;
    if (root == nullptr || root->getName() == nullptr)
        return nullptr;
    ByteBuffer out(kWriterCapacity);
    appendText(out, "<?xml version=\"1.0\"");
    // The encoding is only named in the declaration; names and values are written with the bytes
    // they hold, without conversion.
    if (encoding != nullptr && encoding[0] != 0) {
        appendText(out, " encoding=\"");
        appendText(out, encoding);
        appendText(out, "\"");
    }
    appendText(out, "?>\r\n");
    if (comment != nullptr && comment[0] != 0) {
        appendText(out, "<!-- ");
        appendText(out, comment);
        appendText(out, " -->\r\n");
    }
    // Starting at the root also writes any siblings after it, each at depth 0.
    writeSiblings(out, root, 0, allLeavesAsAttributes);
    std::int32_t written = 0;
    char* text = reinterpret_cast<char*>(out.takeData(&written));
    if (length != nullptr)
        *length = written;
    return text;
}

// Leaves result untouched on failure, as getFloat's fallback path expects. Text after the number
// is ignored, so "3.5 dB" gives 3.5.
bool parseDecimal(const char* text, float* result)
{
    if (text == nullptr)
        return false;
    const char* p = text;
    double number = 0.0;
    if (!XmlNodeHelpers::readNumber(p, &number, true))
        return false;
    *result = static_cast<float>(number);
    return true;
}

} // namespace Ysk::Z5M
