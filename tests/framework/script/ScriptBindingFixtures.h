#pragma once
// Small native classes bound into a fresh heap for the binding tests: a base
// class, a derived class with two bases, an unrelated class and a constructible one.

#include "framework/script/ScriptBinding.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Felu::Test::ScriptBindingFixtures {

class Unrelated {
public:
    virtual ~Unrelated() = default;
    int value() const { return 11; }
};

class Other {
public:
    virtual ~Other() = default;
    int otherTag = 77;
};

class Base {
public:
    explicit Base(std::string baseName = "base") : label(std::move(baseName)) {}
    virtual ~Base() = default;

    int add(int a, int b) { return a + b; }
    int identity(int a) { return a; }
    float scaled(int a, float factor) { return static_cast<float>(a) * factor; }
    bool negate(bool value) { return !value; }
    double twice(double value) { return value * 2.0; }
    int charCode(char value) { return value; }
    std::string rename(const std::string& text)
    {
        label = text;
        return label;
    }
    std::string join(const std::vector<std::string>& parts)
    {
        std::string joined;
        for (const auto& part : parts)
            joined += (joined.empty() ? "" : ",") + part;
        return joined;
    }
    std::string describe(Base* other) { return other ? other->label : std::string("null"); }
    std::string getLabel() const { return label; }
    void setLabel(const std::string& text) { label = text; }
    int getSerial() const { return serial; }
    Base* getPartner() { return partner; }
    Base* getNothing() { return nullptr; }
    const char* getNullText() { return nullptr; }
    std::vector<std::string> getNames() { return { "a", "b", "c" }; }
    std::string bigText(int length) { return std::string(static_cast<std::size_t>(length), 'x'); }
    void fail(const std::string& message) { throw std::runtime_error(message); }
    std::string callBack(const std::string& method) { return Vudarar::Script::callMethod<std::string>(context, this, method.c_str()); }

    std::string label;
    int serial = 42;
    Base* partner = nullptr;
    duk_context* context = nullptr;
};

// Base sits second, so its address differs from the object's.
class Derived : public Other, public Base {
public:
    Derived() : Base("derived") {}
    std::string derivedOnly() const { return "derived:" + std::to_string(otherTag); }
};

// Never registered: pushed through Base*, it falls back to the Base prototype.
class Unregistered : public Base {
public:
    Unregistered() : Base("unregistered") {}
};

// Built by scripts with `new Counted(n)` or handed over by "spawn"; counts its live instances.
class Counted {
public:
    explicit Counted(int start) : count(start) { ++live; }
    ~Counted() { --live; }
    int next() { return ++count; }
    Counted* self() { return this; }
    static int live;
    int count;
};

// Built by scripts with `new Adopted()`, but owned by native code: every
// instance is listed for the native side to delete.
class Adopted {
public:
    Adopted() { instances.push_back(this); }
    static std::vector<Adopted*> instances;
};

// Registers every fixture class in `ctx`.
void registerFixtureClasses(duk_context* ctx);

// Runs `code`; answers the message of the error it throws, or "" when none.
std::string errorOf(duk_context* ctx, const std::string& code);

} // namespace Felu::Test::ScriptBindingFixtures
