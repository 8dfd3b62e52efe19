// One file's parsed form, parsed again only when FileChangeMonitor reports that the file may have changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/FileChangeMonitor.h"

template <typename T>
class CachedParse {
public:
    CachedParse() = default;
    // A cache of one path for good, read with Get(monitor, parse).
    explicit CachedParse(std::string path) { m_file.emplace(std::move(path)); }

    // The parse of path. The generation is taken before the file is read, so a change during the
    // read moves it on and the next call reads again. The path is registered with the monitor
    // once, so an unchanged file costs no lock inside a Batch.
    template <typename Parse>
    const T& Get(FileChangeMonitor& monitor, const std::string& path, Parse&& parse)
    {
        if (!m_file || m_file->Path() != path) {
            m_file.emplace(path);
            m_valid = false;
        }
        return Get(monitor, std::forward<Parse>(parse));
    }

    // The parse of the path given last (or at construction), without comparing the path again.
    template <typename Parse>
    const T& Get(FileChangeMonitor& monitor, Parse&& parse)
    {
        const std::uint64_t generation = monitor.Generation(*m_file);
        if (!m_valid || generation != m_generation) {
            m_value = parse(m_file->Path());
            m_generation = generation;
            m_valid = true;
        }
        return m_value;
    }

    // The cached value for in-place updates after our own write; valid only after Get for path.
    T* Current(const std::string& path) { return m_valid && m_file && path == m_file->Path() ? &m_value : nullptr; }
    // Our own write changed the file to what the cached value already holds: keep it for the
    // generation that Touch gave the file.
    void Renew(std::uint64_t generation) { m_generation = generation; }
    void Clear() { m_valid = false; }

private:
    bool m_valid = false;
    std::uint64_t m_generation = 0;
    std::optional<FileChangeMonitor::Registration> m_file;
    T m_value{};
};
