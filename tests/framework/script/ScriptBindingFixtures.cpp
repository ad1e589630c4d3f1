/*
 * Binds the fixture classes into a Duktape heap and holds their static data, so that tests can
 * call native objects from scripts. Registration has to run on a heap before its scripts use the
 * classes; errorOf then runs a script and turns a thrown script error into text.
 */
#include "ScriptBindingFixtures.h"

namespace Felu::Test::ScriptBindingFixtures {

using namespace Vudarar::Script;

int Counted::live = 0;
// Holds raw pointers that nothing here deletes, and it outlasts a single heap.
std::vector<Adopted*> Adopted::instances;

void registerFixtureClasses(duk_context* ctx)
{
    registerConstructor<Base, std::string>(ctx, "Base", Ownership::Script);
    registerMethod<Base>(ctx, "add", &Base::add);
    registerMethod<Base>(ctx, "identity", &Base::identity);
    registerMethod<Base>(ctx, "scaled", &Base::scaled);
    registerMethod<Base>(ctx, "negate", &Base::negate);
    registerMethod<Base>(ctx, "twice", &Base::twice);
    registerMethod<Base>(ctx, "charCode", &Base::charCode);
    registerMethod<Base>(ctx, "rename", &Base::rename);
    registerMethod<Base>(ctx, "join", &Base::join);
    registerMethod<Base>(ctx, "describe", &Base::describe);
    registerMethod<Base>(ctx, "getNothing", &Base::getNothing);
    registerMethod<Base>(ctx, "getNullText", &Base::getNullText);
    registerMethod<Base>(ctx, "getNames", &Base::getNames);
    registerMethod<Base>(ctx, "bigText", &Base::bigText);
    registerMethod<Base>(ctx, "fail", &Base::fail);
    registerMethod<Base>(ctx, "callBack", &Base::callBack);
    // The plus turns the lambda into a plain function pointer. The length is in bytes, so a
    // two-byte UTF-8 character counts as 2.
    registerMethod<Base>(ctx, "labelLength", +[](Base* self) { return static_cast<int>(self->label.size()); });
    registerProperty<Base>(ctx, "label", &Base::getLabel, &Base::setLabel);
    registerProperty<Base>(ctx, "serial", &Base::getSerial);
    registerProperty<Base>(ctx, "partner", &Base::getPartner);

    registerMethod<Derived>(ctx, "derivedOnly", &Derived::derivedOnly);
    // Lets a Derived object reach the Base methods, since only derivedOnly is registered for it
    // directly.
    setBaseClass<Derived, Base>(ctx);

    registerMethod<Unrelated>(ctx, "value", &Unrelated::value);

    registerConstructor<Counted, int>(ctx, "Counted", Ownership::Script);
    registerMethod<Counted>(ctx, "next", &Counted::next);
    registerMethod<Counted>(ctx, "self", &Counted::self);
    // The wrapper hands the new object to the script side, whereas "self" returns a plain pointer
    // to an existing one.
    registerMethod<Counted>(ctx, "spawn", +[](Counted* self) { return ScriptOwned<Counted> { new Counted(self->count) }; });

    registerConstructor<Adopted>(ctx, "Adopted");
}

std::string errorOf(duk_context* ctx, const std::string& code)
{
    try {
        evaluate(ctx, code);
    } catch (const Vudarar::DukErrorException& error) {
        return error.message();
    }
    // An error with an empty message looks the same as success.
    return "";
}

} // namespace Felu::Test::ScriptBindingFixtures
