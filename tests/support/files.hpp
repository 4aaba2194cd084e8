// Files for tests, on any system: a temporary folder of their own, and the bytes of
// a file written and read as they are. Names are the program's bytes: code page 437
// on Windows.
#pragma once

#include <set>
#include <string>

// A fresh temporary folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool PathExists(const std::string& path);
// The names in a folder as the file system spells them.
std::set<std::string> NamesIn(const std::string& folder);
