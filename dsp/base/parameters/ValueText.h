#pragma once
// Text helpers shared by the value types: printf-style writing and scanf-style reading in
// the C numeric locale, whatever locale the calling thread has set. Any thread; no allocation.

#include <cstddef>

namespace Ysk::Z5M::ValueText {

// Writes the formatted text into out (capacity bytes, always terminated; a cut never
// splits a UTF-8 character). Nothing for a null or empty buffer; an empty text for a null format.
void writeFormatted(char* out, std::size_t capacity, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// Copies text (null counts as empty) with the same bounds.
void copy(char* out, std::size_t capacity, const char* text);

// Reads with "%f" / "%d" / "%f:%f" into the given variables, which keep their values
// where nothing was read. Answers the number of fields read (0 for a null text).
int readFloat(const char* text, float& x);
int readInt(const char* text, int& x);
int readRatio(const char* text, float& a, float& b);

// Removes a leading '-' or '+' from a text that shows zero: the second character is '0'
// and no later character is a digit 1 to 9 ("-0.00" becomes "0.00").
void removeZeroSign(char* text);

bool isSpace(char c);

} // namespace Ysk::Z5M::ValueText
