// ScratchDir: mkdtemp and recursive removal.
#include "ScratchDir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

// Makes a uniquely named folder and deletes its whole tree on destruction; when mkdtemp fails,
// m_root stays empty and the destructor removes nothing.
ScratchDir::ScratchDir()
{
    char name[] = "/tmp/qvtest-XXXXXX";
    if (!mkdtemp(name)) {
        ADD_FAILURE() << "cannot make a scratch folder";
        return;
    }
    m_root = name;
}

ScratchDir::~ScratchDir()
{
    if (m_root.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

std::string ScratchDir::path(const std::string& name) const
{
    return m_root + "/" + name;
}
