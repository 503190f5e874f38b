// YHostPlugin: a loaded plug-in, its entry points and its log and message observers.
#pragma once

#include <string>
#include <vector>

class YHostPlugin {
public:
    using EntryPoint = float (*)(char*, double, char*, int, char*, int, char**);
    using LogObserver = void (*)(const char*);
    using MessageObserver = void (*)(const char*, const char*);

    // The plug-in's own observer setters, by their decorated names.
    static constexpr const char* s_setLogObserverSymbol = "_ZN11QvLogServer11setObserverEPFvPKcE";
    static constexpr const char* s_setMessageObserverSymbol = "_ZN9QvInfoMsg11setObserverEPFvPKcS1_E";

    YHostPlugin() = default;
    YHostPlugin(const YHostPlugin&) = delete;
    YHostPlugin& operator=(const YHostPlugin&) = delete;
    ~YHostPlugin();

    bool load(const std::string& path, std::string& error);

    // A function that the plug-in itself defines and exports under exactly this name; null for
    // anything else (a name of a library the plug-in uses, a variable, a missing name).
    EntryPoint entryPoint(const std::string& name) const;
    void* ownFunction(const std::string& name) const;

    bool setObservers(LogObserver log, MessageObserver message) const;

private:
    void* m_handle = nullptr;
    std::string m_objectName;
};
