// What the main window needs of a capture engine; the real engine and test fakes implement it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CaptureControl {
public:
    virtual ~CaptureControl() = default;
    // 1 when the capture runs (also when it already ran), 0 on failure.
    virtual int Start(int socketProtocol, std::uint32_t receiveMode, int interfaceIndex) = 0;
    // Ends capturing; harmless when not running.
    virtual void Stop() = 0;
    // The per-datagram switches the receive thread reads.
    virtual void SetFlags(bool autoScroll, bool logging) = 0;
    virtual bool IsRunning() const = 0;
    // Why the last start failed; empty when it did not.
    virtual std::string LastError() const = 0;
    // Datagrams the kernel dropped so far.
    virtual std::uint64_t Dropped() const = 0;
    // A replay's bytes read so far and its file's size (0 for a pipe or a live capture).
    virtual std::uint64_t BytesRead() const { return 0; }
    virtual std::uint64_t FileBytes() const { return 0; }
    // Datagrams a replay skipped so far because they came as IPv4 but their version is not 4.
    virtual std::uint64_t Skipped() const { return 0; }
    // Temporary files and log records that could not be written (a full disk, say).
    virtual std::uint64_t FailedWrites() const { return 0; }
};

// Makes a fresh engine bound to the window's row store.
using CaptureFactory = std::function<std::unique_ptr<CaptureControl>()>;
