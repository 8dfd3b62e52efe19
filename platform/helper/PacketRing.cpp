// Maps the TPACKET_V3 ring and reads its blocks with acquire/release ordering against the kernel.
#include "platform/helper/PacketRing.h"

#include <linux/if_packet.h>
#include <sys/mman.h>
#include <sys/socket.h>

#include <atomic>

#include "platform/PacketRingGeometry.h"

// Reads captured frames in place from memory shared with the kernel. A status word in each block
// says which side owns it, and m_block keeps the reader's place between calls to Drain. Drain
// needs the mapping, so Valid() must be true first. The destructor releases only the mapping; the
// descriptor stays the caller's.
PacketRing::PacketRing(int fd) : m_fd(fd)
{
    m_mapBytes = static_cast<std::size_t>(kRingBlockBytes) * kRingBlockCount;
    void* map = ::mmap(nullptr, m_mapBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_LOCKED, fd, 0);
    if (map == MAP_FAILED)  // MAP_LOCKED may exceed RLIMIT_MEMLOCK; the ring works unlocked too
        map = ::mmap(nullptr, m_mapBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map != MAP_FAILED)
        m_map = static_cast<unsigned char*>(map);
}

PacketRing::~PacketRing()
{
    if (m_map)
        ::munmap(m_map, m_mapBytes);
}

std::size_t PacketRing::Drain(const std::function<void(const RingFrame&)>& visit)
{
    std::size_t walked = 0;
    for (;;) {
        auto* block = reinterpret_cast<tpacket_block_desc*>(m_map + static_cast<std::size_t>(m_block) * kRingBlockBytes);
        std::atomic_ref<std::uint32_t> status(block->hdr.bh1.block_status);
        // The kernel fills blocks in ring order, so the first one it still owns ends the walk. The
        // acquire load keeps the reads below from running ahead of the kernel's writes.
        if ((status.load(std::memory_order_acquire) & TP_STATUS_USER) == 0)
            return walked;
        const std::uint32_t count = block->hdr.bh1.num_pkts;
        auto* frame = reinterpret_cast<unsigned char*>(block) + block->hdr.bh1.offset_to_first_pkt;
        for (std::uint32_t i = 0; i < count; ++i) {
            const auto* header = reinterpret_cast<const tpacket3_hdr*>(frame);
            const auto* from = reinterpret_cast<const sockaddr_ll*>(frame + TPACKET_ALIGN(sizeof(tpacket3_hdr)));
            visit(RingFrame{frame + header->tp_mac, header->tp_snaplen, header->tp_len, header->tp_sec,
                            header->tp_nsec, from->sll_pkttype, from->sll_hatype});
            frame += header->tp_next_offset;
        }
        // The kernel may overwrite the block from here on, so visit must have copied any bytes it
        // keeps; release ordering completes the reads above first.
        status.store(TP_STATUS_KERNEL, std::memory_order_release);
        m_block = (m_block + 1) % kRingBlockCount;
        ++walked;
    }
}

std::uint64_t PacketRing::TakeDrops()
{
    tpacket_stats_v3 stats{};
    socklen_t length = sizeof stats;
    if (::getsockopt(m_fd, SOL_PACKET, PACKET_STATISTICS, &stats, &length) != 0)
        return 0;
    return stats.tp_drops;
}
