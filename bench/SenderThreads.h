// Runs a flood's senders on threads of their own and adds up what each one counted.
#pragma once

#include <thread>
#include <vector>

// Calls send(i) for i from 0 to senders - 1, each on a thread of its own, and returns the sum of
// their counts (Count's operator+=).
template <class Count, class Send>
Count RunSenders(unsigned senders, Send send)
{
    std::vector<Count> counts(senders);
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < senders; ++i)
        threads.emplace_back([&counts, &send, i] { counts[i] = send(i); });
    for (std::thread& thread : threads)
        thread.join();
    Count total;
    for (const Count& count : counts)
        total += count;
    return total;
}
