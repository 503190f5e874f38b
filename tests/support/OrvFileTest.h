// OrvFileTest: a fixture for tests that read Orv files: each file composed is written to a
// fresh folder under a name of its own.
#pragma once

#include <gtest/gtest.h>

#include "OrvFileBuilder.h"
#include "QvString.h"
#include "TempDir.h"

class OrvFileTest : public ::testing::Test {
protected:
    // Writes builder's bytes to a new file in m_dir and returns its path.
    QvString write(const OrvFileBuilder& builder);

    TempDir m_dir;

private:
    int m_files = 0;
};
