/*
 * Gives tests a scratch folder and moves whole files in and out as raw bytes. Names pass through
 * PathOf on the way to the file system and NamesIn brings them back through NameFrom; on Windows
 * both convert code page 437, elsewhere they change nothing. TempDir owns its folder from
 * constructor to destructor.
 */
#include "tests/support/files.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace {

// A name as the program spells it. On Windows its bytes are code page 437, as the
// program's own names are there, whatever code page the system uses.
std::filesystem::path PathOf(const std::string& name)
{
#ifdef _WIN32
    // Code page 437 has one byte per character, so one wide character per byte is enough room.
    std::wstring wide(name.size(), L'?');
    MultiByteToWideChar(437, 0, name.data(), static_cast<int>(name.size()), wide.data(), static_cast<int>(wide.size()));
    return wide;
#else
    return name;
#endif
}

std::string NameFrom(const std::filesystem::path& path)
{
#ifdef _WIN32
    const std::wstring wide = path.wstring();
    std::string name(wide.size(), '?');
    WideCharToMultiByte(437, 0, wide.data(), static_cast<int>(wide.size()), name.data(), static_cast<int>(name.size()),
                        nullptr, nullptr);
    return name;
#else
    return path.string();
#endif
}

}  // namespace

TempDir::TempDir()
{
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int tries = 0; tries < 100; ++tries) {
        const std::filesystem::path path = base / ("dirxlate-test-" + std::to_string(random()));
        std::error_code error;
        // False when the name is already taken, so the object never adopts, and later deletes, a
        // folder it did not make.
        if (std::filesystem::create_directory(path, error)) {
            path_ = path.string();
            return;
        }
    }
    throw std::runtime_error("no temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // A test may have taken rights away from the folder; without them remove_all could fail.
    // Errors are dropped because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(PathOf(path), std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Also catches a failed open, since writing to an unopened stream fails.
    if (!file) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as ""; PathExists tells a missing file from an empty one.
    std::ifstream file(PathOf(path), std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

bool PathExists(const std::string& path)
{
    std::error_code ignored;
    // Does not follow links, so a link whose target is gone still counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(PathOf(path), ignored));
}

std::set<std::string> NamesIn(const std::string& folder)
{
    std::set<std::string> names;
    // Lists subfolders too, but not what is in them; the set makes the order independent of the
    // file system.
    for (const auto& entry : std::filesystem::directory_iterator(PathOf(folder))) names.insert(NameFrom(entry.path().filename()));
    return names;
}
