// PluginLoader: loads a fresh instance of the built plug-in, as the host does, for one test.
//
// Each loader dlopens its own copy of the plug-in file, so its module state is the state of a
// freshly loaded library. Log lines and messages the plug-in composes are collected.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

class PluginLoader {
public:
    using EntryPoint = float (*)(char*, double, char*, int, char*, int, char**);

    PluginLoader();
    ~PluginLoader();
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;

    // Calls an exported entry point with the seven arguments; a missing one fails the test.
    float call(const char* name, const char* text = nullptr, double value = 0.0, char* mem1 = nullptr,
               int mem1Size = 0);

    // A missing symbol fails the test.
    void* symbol(const char* name) const;
    // Fails the test once for each of the symbols the plug-in does not export.
    void expectExports(std::initializer_list<const char*> names) const
    {
        for (const char* name : names)
            symbol(name);
    }
    // A module variable by its decorated name; a missing one fails the test and reads a dummy.
    template <class T>
    T& variable(const char* mangledName) const
    {
        static T dummy{};
        void* address = symbol(mangledName);
        return address ? *static_cast<T*>(address) : dummy;
    }

    std::vector<std::string> logLines;
    std::vector<std::string> messages;

private:
    void* m_handle = nullptr;
    std::string m_copy;
};
