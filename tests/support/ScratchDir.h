// ScratchDir: a fresh folder under /tmp for one test's files, removed with everything in it.
#pragma once

#include <string>

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& root() const { return m_root; }
    // root/name; the file itself is not created.
    std::string path(const std::string& name) const;

private:
    std::string m_root;
};
