#pragma once
// Scala scale texts shared by the tuning and instrument tests.

namespace Felu::Test {

// Comment, description, count 5, then 200.0 cents, 3/2, 700. cents, 5/4 and 2/1.
inline const char* const kFiveStepScale = "! five.scl\n"
                                          "Five steps\n"
                                          " 5\n"
                                          "!\n"
                                          "200.0\n"
                                          "3/2\n"
                                          "700.\n"
                                          "5/4\n"
                                          "2/1\n";

} // namespace Felu::Test
