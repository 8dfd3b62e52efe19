// The thread-safe, compact store of listed rows: the receive thread appends, the window reads and clears.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "capture/RowSink.h"

// Rows are kept compactly (time, protocol and address texts interned once, "Other" texts in an
// arena per block of rows; the number is not stored: it is the position + 1). A full block is
// packed with zstd by a thread of the store's own, and unpacked again, a few blocks at a time, when
// its rows are read. Every member may be called from any thread.
class RowStore : public RowSink {
public:
    RowStore();
    ~RowStore() override;
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    std::uint64_t AppendRow(const RowTexts& row, bool autoScroll,
                            const std::function<void(std::uint64_t number)>& beforeAppend) override;
    void CaptureEnded(const CaptureEnd& end) override;

    // Removes every row. whileLocked (for example emptying the temporary folder) runs while no
    // append can happen, so no row numbered before the clear can store its file after it.
    void Clear(const std::function<void()>& whileLocked = {});

    std::size_t Size() const;
    // The text of one column (0 number, 1 time, 2 protocol, 3 source, 4 destination, 5 other).
    std::string Text(std::size_t row, int column) const;
    // Rewrites column 3 or 4 of one row (Resolve).
    void SetAddressText(std::size_t row, int column, const std::string& text);
    // Rewrites every row whose column 3 or 4 reads dotted, to name (a late name lookup); rows
    // appended afterwards keep the text they bring.
    void ReplaceAddress(const std::string& dotted, const std::string& name) override;

    // What the statistics read of a row; the views are valid only inside ReadRows' visit.
    struct RowFacts {
        std::string_view protocol;
        std::string_view source;
        std::string_view destination;
        std::uint32_t bytes = 0;
        std::int64_t timeNs = 0;
    };
    // Calls visit for each stored row of [first, first + count), in order, under the read lock
    // (appends wait meanwhile: copy what is needed and return). Returns the number of Clear calls
    // so far, read under the same lock, so a reader tells rows from before a clear from later ones.
    std::uint64_t ReadRows(std::size_t first, std::size_t count,
                           const std::function<void(const RowFacts&)>& visit) const;
    // How often ReplaceAddress was called, and every dotted address it renamed with its name.
    std::uint64_t RenameCount() const;
    std::vector<std::pair<std::string, std::string>> RenamedAddresses() const;

    // What changed since the last poll, for a view that publishes rows in batches.
    struct Changes {
        std::uint64_t clears = 0;  // number of Clear calls so far
        std::size_t size = 0;      // rows now
        bool scrollRequested = false;  // an appended row asked for auto scroll since the last poll
        bool ended = false;            // CaptureEnded was called since the last poll
        bool addressesChanged = false; // ReplaceAddress rewrote address texts since the last poll
        CaptureEnd end;
    };
    Changes Poll();

    // Returns once every full block appended so far is packed (for tests and benchmarks).
    void WaitUntilPacked();

    // Bytes of heap the stored rows take (for the memory benchmark).
    std::size_t MemoryBytes() const;

private:
    struct Impl;
    Impl* m_impl;
};
