// TempDir: a fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <string>
#include <vector>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

    // Writes bytes to a file in the folder and returns its path.
    std::string write(const std::string& name, const std::string& bytes) const;
    // The whole content of a file; empty when it cannot be read.
    static std::string read(const std::string& path);
    static std::vector<unsigned char> readBytes(const std::string& path);

private:
    std::string m_path;
};
