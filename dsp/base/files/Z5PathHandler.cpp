#include "dsp/base/files/Z5PathHandler.h"

#include <atomic>

namespace Ysk::Z5M {
namespace {

std::atomic<Z5PathHandler::Factory> handlerFactory { &DefaultZ5PathHandler::make };

} // namespace

Z5PathHandler* Z5PathHandler::create() { return handlerFactory.load(std::memory_order_acquire)(); }

void Z5PathHandler::setFactory(Factory factory)
{
    handlerFactory.store(factory != nullptr ? factory : &DefaultZ5PathHandler::make, std::memory_order_release);
}

Z5PathHandler::Factory Z5PathHandler::getFactory() { return handlerFactory.load(std::memory_order_acquire); }

Z5PathHandler* DefaultZ5PathHandler::make() { return new DefaultZ5PathHandler(); }

int DefaultZ5PathHandler::normalisePath(char*, int) { return 0; }

Z5File* DefaultZ5PathHandler::openFile(const char* name) { return Z5File::open(name, false); }

const char* DefaultZ5PathHandler::resolveName(const char*) { return nullptr; }

} // namespace Ysk::Z5M
