// PluginLoader: copy, dlopen, observers.
#include "PluginLoader.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Loads a private copy of the plug-in and routes its log lines and messages into the loader that
// was constructed last. The observers are plain functions without a context argument, so s_current
// tells them which loader collects. Lookups all go through symbol(), which turns a missing name
// into a test failure and returns null for the caller to handle.
PluginLoader* s_current = nullptr;

void onLog(const char* line)
{
    if (s_current)
        s_current->logLines.emplace_back(line);
}

void onMessage(const char* message, const char* title)
{
    if (s_current)
        s_current->messages.emplace_back(std::string(title) + "|" + message);
}

} // namespace

PluginLoader::PluginLoader()
{
    char name[] = "/tmp/qvplugin-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) {
        ADD_FAILURE() << "cannot make a copy of the plug-in";
        return;
    }
    close(fd);
    m_copy = name;
    // mkstemp has already created the file, so the copy must be allowed to overwrite it. The
    // separate file matters: dlopen on a file already loaded returns the existing instance with
    // its old state.
    std::filesystem::copy_file(QV_PLUGIN_PATH, m_copy, std::filesystem::copy_options::overwrite_existing);
    m_handle = dlopen(m_copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        ADD_FAILURE() << "dlopen: " << dlerror();
        return;
    }
    s_current = this;
    auto setLog = reinterpret_cast<void (*)(void (*)(const char*))>(symbol("_ZN11QvLogServer11setObserverEPFvPKcE"));
    auto setMessage =
        reinterpret_cast<void (*)(void (*)(const char*, const char*))>(symbol("_ZN9QvInfoMsg11setObserverEPFvPKcS1_E"));
    if (setLog)
        setLog(onLog);
    if (setMessage)
        setMessage(onMessage);
}

PluginLoader::~PluginLoader()
{
    // A newer loader may have taken over s_current, and its collecting must go on.
    if (s_current == this)
        s_current = nullptr;
    if (m_handle)
        dlclose(m_handle);
    if (!m_copy.empty())
        unlink(m_copy.c_str());
}

void* PluginLoader::symbol(const char* name) const
{
    void* address = m_handle ? dlsym(m_handle, name) : nullptr;
    if (!address)
        ADD_FAILURE() << "the plug-in does not export " << name;
    return address;
}

float PluginLoader::call(const char* name, const char* text, double value, char* mem1, int mem1Size)
{
    auto entry = reinterpret_cast<EntryPoint>(symbol(name));
    if (!entry)
        return -1000.0f;
    // The entry point takes a writable char*, so it gets a copy that lives until the call returns.
    std::string copy = text ? text : "";
    char* hostData[16] = {};
    return entry(text ? copy.data() : nullptr, value, mem1, mem1Size, nullptr, 0, hostData);
}
