// Where the receive thread hands finished rows: the window's row store or the headless printer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The five texts of a row; the number is its position + 1 and is not stored. bytes and timeNs are
// the datagram's length on the wire and capture time (nanoseconds since 1970), for the statistics.
struct RowTexts {
    std::string time;
    std::string protocol;
    std::string source;
    std::string destination;
    std::string other;
    std::uint32_t bytes = 0;
    std::int64_t timeNs = 0;
};

struct CaptureEnd {
    bool failed = false;  // the source failed (a truncated file, a receive error)
    std::string message;  // why, for the status bar or standard error
};

class RowSink {
public:
    virtual ~RowSink() = default;
    // Appends the row at the end and returns its number (position + 1). beforeAppend, when set,
    // runs with that number while no Clear can intervene, before the row becomes visible. The texts
    // are copied: the caller keeps its row, and with it the room of its strings, for the next one.
    virtual std::uint64_t AppendRow(const RowTexts& row, bool autoScroll,
                                    const std::function<void(std::uint64_t number)>& beforeAppend) = 0;
    // The receive thread is about to wait for traffic: rows held back for speed go out now.
    virtual void Idle() {}
    // The receive thread ended on its own: the replay reached its end or the source failed.
    virtual void CaptureEnded(const CaptureEnd& end) { (void)end; }
    // A late name lookup found name for dotted: listed rows showing dotted show name instead.
    virtual void ReplaceAddress(const std::string& dotted, const std::string& name)
    {
        (void)dotted;
        (void)name;
    }
};
