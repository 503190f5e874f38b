// YUtilWrapper: runs YScript code through the host's utility entry.
#pragma once

#include "QvString.h"

struct YUtility;

class YUtilWrapper {
public:
    // True when the host ran the script and reported success.
    virtual bool runYScript(YUtility* utility, const QvString& script) = 0;

protected:
    // The wrappers are the builds' static instances: none is deleted through this base.
    ~YUtilWrapper() = default;
};
