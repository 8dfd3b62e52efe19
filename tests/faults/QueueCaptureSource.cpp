// QueueCaptureSource: a mutex-guarded queue of datagrams handed to the receive thread one by one.
#include "tests/faults/QueueCaptureSource.h"

#include <algorithm>
#include <chrono>
#include <cstring>

// Receive and WaitDrained wait on the same condition variable with different conditions, so all
// waiters are woken; waking just one could pick the wrong one.
void QueueCaptureSource::Push(std::string datagram, std::timespec when)
{
    std::lock_guard lock(m_mutex);
    m_items.push_back({std::move(datagram), when});
    m_changed.notify_all();
}

void QueueCaptureSource::Finish()
{
    std::lock_guard lock(m_mutex);
    m_finished = true;
    m_changed.notify_all();
}

bool QueueCaptureSource::WaitDrained() const
{
    std::unique_lock lock(m_mutex);
    // A Receive that finds the capture finished or interrupted passes its wait without releasing
    // the mutex, so m_waiting is not seen as true from here. Call this before Finish or Interrupt.
    return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_items.empty() && m_waiting; });
}

bool QueueCaptureSource::WouldWait()
{
    std::lock_guard lock(m_mutex);
    return m_items.empty() && !m_finished && !m_interrupted;
}

ReceiveResult QueueCaptureSource::Receive(unsigned char* buffer, std::size_t capacity)
{
    std::unique_lock lock(m_mutex);
    m_waiting = true;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_interrupted || m_finished || !m_items.empty(); });
    m_waiting = false;
    ReceiveResult result;
    // An interrupt wins over queued datagrams, and since the flag is not reset, later calls report
    // it too. Finish lets the queue run out first: three pushes and a Finish give three datagrams,
    // then End.
    if (m_interrupted) {
        result.status = ReceiveResult::Status::Interrupted;
        return result;
    }
    if (m_items.empty()) {
        result.status = ReceiveResult::Status::End;
        return result;
    }
    Item item = std::move(m_items.front());
    m_items.pop_front();
    result.status = ReceiveResult::Status::Datagram;
    // A datagram longer than the buffer is cut: 1500 bytes with a capacity of 1000 give 1000, and
    // the rest is dropped.
    result.bytes = std::min(item.bytes.size(), capacity);
    std::memcpy(buffer, item.bytes.data(), result.bytes);
    result.when = item.when;
    return result;
}

void QueueCaptureSource::Interrupt()
{
    std::lock_guard lock(m_mutex);
    m_interrupted = true;
    m_changed.notify_all();
}
