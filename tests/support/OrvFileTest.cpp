// OrvFileTest: numbered files in the test's folder.
#include "OrvFileTest.h"

#include <string>

QvString OrvFileTest::write(const OrvFileBuilder& builder)
{
    const std::string path = m_dir.file("file" + std::to_string(m_files++) + ".orv");
    EXPECT_TRUE(builder.writeTo(path));
    return QvString(path.c_str());
}
