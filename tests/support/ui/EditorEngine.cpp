/*
 * Ties the script function log to one C++ engine object. installLog stores the engine's address in
 * the context's global stash, which scripts cannot reach, and logNative reads it back on each call
 * to append a line to logLines.
 */
#include "tests/support/ui/EditorEngine.h"

#include <duktape.h>

namespace Felu::Test {
namespace {

constexpr const char* kEngineKey = "feluEditorEngine";

duk_ret_t logNative(duk_context* context)
{
    duk_push_global_stash(context);
    duk_get_prop_string(context, -1, kEngineKey);
    auto* engine = static_cast<EditorEngine*>(duk_get_pointer(context, -1));
    duk_pop_2(context);
    if (engine == nullptr)
        return 0;
    std::string line;
    const duk_idx_t count = duk_get_top(context);
    for (duk_idx_t i = 0; i < count; ++i) {
        if (i > 0)
            line += ":";
        // log("a", 1) gives "a:1". The safe conversion turns an argument whose own conversion
        // throws into text too.
        line += duk_safe_to_string(context, i);
    }
    engine->logLines.push_back(line);
    return 0;
}

} // namespace

bool EditorEngine::installLog()
{
    duk_context* context = getContext();
    if (context == nullptr)
        return false;
    duk_push_global_stash(context);
    // Compares the stored address with this engine, so another engine's entry is replaced.
    const bool present = duk_get_prop_string(context, -1, kEngineKey) != 0 && duk_get_pointer(context, -1) == this;
    duk_pop_2(context);
    if (present)
        return true;
    duk_push_global_stash(context);
    duk_push_pointer(context, this);
    duk_put_prop_string(context, -2, kEngineKey);
    duk_pop(context);
    duk_push_c_function(context, logNative, DUK_VARARGS);
    duk_put_global_string(context, "log");
    return true;
}

} // namespace Felu::Test
