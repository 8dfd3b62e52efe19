// One file's parsed form, parsed again only when FileChangeMonitor reports that the file may have changed.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "FileChangeMonitor.h"

template <typename T>
class CachedParse {
public:
    // The parse of path. The generation is taken before the file is read, so a change during the
    // read moves it on and the next call reads again.
    template <typename Parse>
    const T& Get(FileChangeMonitor& monitor, const std::string& path, Parse&& parse)
    {
        const std::uint64_t generation = monitor.Generation(path);
        if (!m_valid || generation != m_generation || path != m_path) {
            m_value = parse(path);
            m_generation = generation;
            m_path = path;
            m_valid = true;
        }
        return m_value;
    }

    // The cached value for in-place updates after our own write; valid only after Get for path.
    T* Current(const std::string& path) { return m_valid && path == m_path ? &m_value : nullptr; }
    // Our own write changed the file to what the cached value already holds: keep it for the
    // generation that Touch gave the file.
    void Renew(std::uint64_t generation) { m_generation = generation; }
    void Clear() { m_valid = false; }

private:
    bool m_valid = false;
    std::uint64_t m_generation = 0;
    std::string m_path;
    T m_value{};
};
