// Scratch folders, working-directory and environment guards, and whole-file helpers for tests.
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

// Guards that change something on construction and undo it on destruction, plus helpers that read
// and write whole files. Nested guards must end in reverse order, as scopes do, because each
// restores the state it found. The destructors of the folder guards pass an error code, so a
// failed cleanup is ignored instead of throwing while a test unwinds.
TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "halvern-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    // mkdtemp replaced the X characters in place, so pattern now holds the real folder name.
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::filesystem::path& dir)
    : m_previous(std::filesystem::current_path())
{
    std::filesystem::current_path(dir);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory()
{
    std::error_code ignored;
    std::filesystem::current_path(m_previous, ignored);
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : m_name(std::move(name))
{
    // The old value is copied because setenv may invalidate the pointer. m_hadValue tells a
    // variable that was set but empty from one that was absent, which the destructor has to unset.
    if (const char* old = std::getenv(m_name.c_str())) {
        m_hadValue = true;
        m_oldValue = old;
    }
    ::setenv(m_name.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv()
{
    if (m_hadValue)
        ::setenv(m_name.c_str(), m_oldValue.c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

std::string ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream out;
    // Streaming an empty file sets the fail bit on out alone, so the result is an empty string and
    // no exception.
    out << in.rdbuf();
    return out.str();
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes)
{
    // Opening does not create missing parent folders, so the caller makes them first, as
    // WriteAcceptingRuleFiles does.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteAcceptingRuleFiles(const std::filesystem::path& resource, bool withTextFile)
{
    std::filesystem::create_directories(resource / "Filter");
    for (const char* name : {"protocol.txt", "src_ip.txt", "src_port.txt", "dest_ip.txt", "dest_port.txt"})
        WriteFileBytes(resource / "Filter" / name, "// Filter Rules\r\n\r\n\r\n");
    if (withTextFile)
        WriteFileBytes(resource / "Filter" / "text.txt", "// Filter Rules\r\n\r\n\r\n");
}
