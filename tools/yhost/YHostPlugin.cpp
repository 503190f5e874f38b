// YHostPlugin: dlopen and checked symbol lookup.
#include "YHostPlugin.h"

#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

// Opens one shared object and hands out addresses only of functions which that object defines
// itself. load keeps the handle and the dynamic linker's own name for the object, and ownFunction
// compares that name with the object an address turns out to lie in, so lookups give null until
// load has succeeded. entryPoint and setObservers go through ownFunction and add only the cast to
// the function's type. The destructor closes the handle, so no pointer obtained here may be used
// after it.
YHostPlugin::~YHostPlugin()
{
    if (m_handle)
        dlclose(m_handle);
}

bool YHostPlugin::load(const std::string& path, std::string& error)
{
    // Without a "/" dlopen would search the library path instead of opening this file.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    m_handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = dlerror();
        error = why ? why : "unknown error";
        return false;
    }
    link_map* map = nullptr;
    if (dlinfo(m_handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) {
        error = "cannot identify the loaded object";
        return false;
    }
    m_objectName = map->l_name;
    return true;
}

YHostPlugin::EntryPoint YHostPlugin::entryPoint(const std::string& name) const
{
    return reinterpret_cast<EntryPoint>(ownFunction(name));
}

void* YHostPlugin::ownFunction(const std::string& name) const
{
    if (!m_handle)
        return nullptr;
    dlerror();
    void* address = dlsym(m_handle, name.c_str());
    if (!address)
        return nullptr;
    Dl_info info;
    ElfW(Sym)* symbol = nullptr;
    if (!dladdr1(address, &info, reinterpret_cast<void**>(&symbol), RTLD_DL_SYMENT) || !symbol)
        return nullptr;
    // dlsym also searches the libraries the object depends on; a hit there has another dli_fname
    // and is refused. STT_FUNC keeps variables out.
    if (!info.dli_fname || m_objectName != info.dli_fname || !info.dli_sname || name != info.dli_sname ||
        info.dli_saddr != address || ELF64_ST_TYPE(symbol->st_info) != STT_FUNC)
        return nullptr;
    return address;
}

bool YHostPlugin::setObservers(LogObserver log, MessageObserver message) const
{
    // Both setters are looked up before either is called, so a failure changes no observer.
    auto setLog = reinterpret_cast<void (*)(LogObserver)>(ownFunction(s_setLogObserverSymbol));
    auto setMessage = reinterpret_cast<void (*)(MessageObserver)>(ownFunction(s_setMessageObserverSymbol));
    if (!setLog || !setMessage)
        return false;
    setLog(log);
    setMessage(message);
    return true;
}
