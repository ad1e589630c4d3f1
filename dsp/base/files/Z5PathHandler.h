#pragma once
// Resolves and opens the content names the library loads. Made by a replaceable,
// process-wide factory (set before any content is loaded); the default one uses
// names as they are. Each handler belongs to whoever created it.

#include "dsp/base/files/Z5File.h"

namespace Ysk::Z5M {

class Z5PathHandler {
public:
    using Factory = Z5PathHandler* (*)();

    virtual ~Z5PathHandler() = default;
    // May rewrite the name in place within `capacity` bytes.
    virtual int normalisePath(char* path, int capacity) = 0;
    // Opens a content name for reading; null when it cannot be opened.
    virtual Z5File* openFile(const char* name) = 0;
    // A further lookup for hosts ("%Session": the session folder); null when unknown.
    virtual const char* resolveName(const char* name) = 0;

    // Through the factory; the caller deletes the handler.
    static Z5PathHandler* create();
    static void setFactory(Factory factory);
    static Factory getFactory();
};

class DefaultZ5PathHandler : public Z5PathHandler {
public:
    static Z5PathHandler* make();

    int normalisePath(char* path, int capacity) override;
    Z5File* openFile(const char* name) override;
    const char* resolveName(const char* name) override;
};

} // namespace Ysk::Z5M
