// Cost of the duktape script binding: bound method calls, a getter of a pushed object, bound constructors.
// Run: build/bench/script_binding_bench (add --benchmark_filter=<regex> for some cases)

#include "framework/script/ScriptBinding.h"
#include "framework/script/ScriptHeap.h"

#include <benchmark/benchmark.h>

#include <string>

// Cost of the script binding: a bound integer method called from a script loop,
// a getter answering an already-pushed native object, and bound constructors.

namespace {

using namespace Vudarar::Script;

constexpr int kCallsPerRun = 10000;
constexpr int kConstructionsPerRun = 2000;

class Target {
public:
    int add(int a, int b) { return a + b; }
    Target* getPeer() { return peer; }
    Target* peer = nullptr;
};

class Small {
public:
    explicit Small(int v) : value(v) {}
    int getValue() const { return value; }
    int value;
};

// A hand-written duktape function doing the same work, without the binding.
duk_ret_t rawAdd(duk_context* ctx)
{
    duk_push_int(ctx, duk_get_int(ctx, 0) + duk_get_int(ctx, 1));
    return 1;
}

duk_ret_t installRawAdd(duk_context* ctx, void*)
{
    duk_push_c_function(ctx, &rawAdd, 2);
    duk_put_global_string(ctx, "rawAdd");
    return 0;
}

struct BoundHeap {
    BoundHeap()
        : heap(Heap::create())
    {
        duk_context* ctx = heap->context();
        registerMethod<Target>(ctx, "add", &Target::add);
        registerProperty<Target>(ctx, "peer", &Target::getPeer);
        registerConstructor<Small, int>(ctx, "Small", Ownership::Script);
        registerProperty<Small>(ctx, "value", &Small::getValue);
        target.peer = &peer;
        setGlobal(ctx, "target", &target);
        setGlobal(ctx, "peer", &peer);
        detail::protectedCall(ctx, &installRawAdd, nullptr, 0);
    }
    std::unique_ptr<Heap> heap;
    Target target;
    Target peer;
};

void runLoop(benchmark::State& state, const std::string& body, int count)
{
    BoundHeap bound;
    const std::string script = "(function() { var s = 0; for (var i = 0; i < " + std::to_string(count)
        + "; ++i) { " + body + " } return s; })()";
    for (auto _ : state)
        benchmark::DoNotOptimize(evaluate(bound.heap->context(), script));
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_BoundIntegerMethodCall(benchmark::State& state)
{
    runLoop(state, "s = target.add(s, 1);", kCallsPerRun);
}
BENCHMARK(BM_BoundIntegerMethodCall);

void BM_GetterReturningAPushedObject(benchmark::State& state)
{
    runLoop(state, "if (target.peer === peer) ++s;", kCallsPerRun);
}
BENCHMARK(BM_GetterReturningAPushedObject);

void BM_RawDuktapeFunctionBaseline(benchmark::State& state)
{
    runLoop(state, "s = rawAdd(s, 1);", kCallsPerRun);
}
BENCHMARK(BM_RawDuktapeFunctionBaseline);

void BM_PlainScriptLoopBaseline(benchmark::State& state)
{
    runLoop(state, "s = s + 1;", kCallsPerRun);
}
BENCHMARK(BM_PlainScriptLoopBaseline);

void BM_BoundConstructorCalls(benchmark::State& state)
{
    runLoop(state, "s += new Small(i).value;", kConstructionsPerRun);
}
BENCHMARK(BM_BoundConstructorCalls)->Unit(benchmark::kMillisecond);

void BM_PlainObjectConstructionBaseline(benchmark::State& state)
{
    runLoop(state, "s += ({ value: i }).value;", kConstructionsPerRun);
}
BENCHMARK(BM_PlainObjectConstructionBaseline)->Unit(benchmark::kMillisecond);

} // namespace
