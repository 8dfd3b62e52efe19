// Nearest-rank percentiles over the recorded lateness samples.
#include "bench/probe/LatencySamples.h"

#include <algorithm>
#include <cmath>

void LatencySamples::Add(double milliseconds)
{
    m_samples.push_back(std::max(0.0, milliseconds));
}

double LatencySamples::Percentile(double p) const
{
    if (m_samples.empty())
        return 0.0;
    std::vector<double> sorted = m_samples;
    std::sort(sorted.begin(), sorted.end());
    const double clamped = std::clamp(p, 0.0, 100.0);
    const auto rank = static_cast<std::size_t>(std::ceil(clamped / 100.0 * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

double LatencySamples::Max() const
{
    return m_samples.empty() ? 0.0 : *std::max_element(m_samples.begin(), m_samples.end());
}
