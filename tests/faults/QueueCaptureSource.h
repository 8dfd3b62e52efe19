// A capture source a test feeds by hand: each pushed datagram is received once, in order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "platform/CaptureSource.h"

class QueueCaptureSource : public CaptureSource {
public:
    // Queues one datagram stamped when.
    void Push(std::string datagram, std::timespec when = {1072915200, 0});
    // After the queued datagrams, Receive reports the end of the capture.
    void Finish();
    // Blocks until every queued datagram was taken by Receive (and the receive that took the last
    // one came back for more, so its processing is over). False after 20 seconds.
    bool WaitDrained() const;

    ReceiveResult Receive(unsigned char* buffer, std::size_t capacity) override;
    void Interrupt() override;
    // Like a live source: a Receive waits while nothing is queued and the capture goes on.
    bool WouldWait() override;

private:
    struct Item {
        std::string bytes;
        std::timespec when;
    };
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::deque<Item> m_items;
    bool m_finished = false;
    bool m_interrupted = false;
    bool m_waiting = false;  // a Receive is blocked on an empty queue
};
