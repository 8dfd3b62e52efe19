// Lateness samples of a periodic timer and their percentiles, for the window's load report.
#pragma once

#include <cstddef>
#include <vector>

class LatencySamples {
public:
    // One tick's lateness in milliseconds; negative values count as on time.
    void Add(double milliseconds);
    std::size_t Count() const { return m_samples.size(); }
    // The p-th percentile (0 to 100) by nearest rank; 0 when there are no samples.
    double Percentile(double p) const;
    double Max() const;

private:
    std::vector<double> m_samples;
};
