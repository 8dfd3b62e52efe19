// Spare string room by size class: 64-byte steps up to 2 KiB, then powers of two, so a copy finds room close to its size.
#include "capture/SpareRoom.h"

#include <bit>

namespace {

constexpr std::size_t kStep = 64;
constexpr std::size_t kSteps = 2048 / kStep;  // classes of 64-byte steps; above, powers of two

// The class a string of this capacity is kept in.
std::size_t ClassOf(std::size_t capacity)
{
    if (capacity < kSteps * kStep)
        return capacity / kStep;
    return kSteps + static_cast<std::size_t>(std::bit_width(capacity)) - 12;
}

// The first class whose every string holds size bytes.
std::size_t FirstClassHolding(std::size_t size)
{
    if (size <= kSteps * kStep)
        return (size + kStep - 1) / kStep;
    return kSteps + static_cast<std::size_t>(std::bit_width(size - 1)) - 11;
}

}  // namespace

std::string SpareRoom::Copy(std::string_view bytes)
{
    auto take = [&](std::size_t k) {
        std::string text = std::move(m_spare[k].back());
        m_spare[k].pop_back();
        m_room -= text.capacity();
        text.assign(bytes);
        return text;
    };
    const std::size_t first = FirstClassHolding(bytes.size());
    // The class below may hold strings just large enough.
    if (first > 0 && first - 1 < kClasses && !m_spare[first - 1].empty() &&
        m_spare[first - 1].back().capacity() >= bytes.size())
        return take(first - 1);
    for (std::size_t k = first; k < first + 4 && k < kClasses; ++k)
        if (!m_spare[k].empty())
            return take(k);
    return std::string(bytes);
}

void SpareRoom::GiveBack(std::string&& text)
{
    const std::size_t capacity = text.capacity();
    const std::size_t k = ClassOf(capacity);
    if (capacity <= std::string().capacity() || k >= kClasses || m_room + capacity > m_maxRoom) {
        std::string().swap(text);
        return;
    }
    text.clear();
    m_room += capacity;
    m_spare[k].push_back(std::move(text));
}
