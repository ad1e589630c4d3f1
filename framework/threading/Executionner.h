#pragma once
// Process-wide singletons created on first use. Every holder joins one list;
// destroyExecutionners(nullptr) tears them down in reverse order of creation.
// Created and destroyed on the UI thread only; getInstance takes no lock.

namespace Vudarar {

class IExecutionner {
public:
    virtual ~IExecutionner() = default;
    virtual void* getInstancePtr() = 0;
};

void registerExecutionner(IExecutionner* holder);
// nullptr destroys every singleton (last first); otherwise only the holder of `instance`.
void destroyExecutionners(void* instance);

template <typename T>
class Executionner : public IExecutionner {
public:
    // Creates the instance when needed, unless `existingOnly` is set.
    static T* getInstance(bool existingOnly = false)
    {
        T*& instance = instancePointer();
        if (instance == nullptr && !existingOnly) {
            instance = new T;
            registerExecutionner(new Executionner<T>());
        }
        return instance;
    }

    ~Executionner() override
    {
        T*& instance = instancePointer();
        T* doomed = instance;
        instance = nullptr;
        delete doomed;
    }

    void* getInstancePtr() override { return instancePointer(); }

private:
    Executionner() = default;

    static T*& instancePointer()
    {
        static T* instance = nullptr;
        return instance;
    }
};

} // namespace Vudarar
