#!/usr/bin/env python3
# Writes the seed corpora of the fuzz targets into tests/fuzz/corpus/<target>/ (run again after a layout change).
import gzip
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
INT64_MIN = -(1 << 63)


def text(s):
    """One string as FuzzedDataProvider.ConsumeRandomLengthString reads it: backslashes doubled, then a terminator."""
    b = s.encode("latin-1") if isinstance(s, str) else s
    return b.replace(b"\\", b"\\\\") + b"\\;"


def ipv4(protocol, src, dst, payload):
    total = 20 + len(payload)
    header = struct.pack("!BBHHHBBH4s4s", 0x45, 0, total, 0x1234, 0, 64, protocol, 0,
                         bytes(src), bytes(dst))
    return header + payload


def icmp_echo():
    return ipv4(1, [192, 168, 0, 2], [192, 168, 0, 1], bytes([8, 0, 0, 0, 0, 1, 0, 1]) + b"ping")


def tcp_syn():
    tcp = struct.pack("!HHIIBBHHH", 40000, 80, 1000, 0, 0x50, 0x02, 65535, 0, 0)
    return ipv4(6, [10, 0, 0, 1], [10, 0, 0, 2], tcp + b"GET / HTTP/1.0\r\n")


def udp_dns():
    udp = struct.pack("!HHHH", 5353, 53, 8 + 12, 0)
    return ipv4(17, [10, 0, 0, 1], [10, 0, 0, 53], udp + bytes(12))


def igmp_report():
    return ipv4(2, [10, 0, 0, 1], [224, 0, 0, 22], bytes([0x16, 0, 0, 0, 224, 0, 0, 251]))


def other_protocol():
    return ipv4(99, [172, 16, 0, 1], [172, 16, 0, 2], b"payload")


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# --- profile: section, key, value, then the file bytes.
SETTINGS = b"[Halvern]\r\nAutoDNSResolve=TRUE\r\nUseDNSFile=TRUE\r\nDNSFileLocation=Resource/FileDNS.txt\r\n"
CATALOGUE = (b"[1]\r\nName=ICMP\r\nDescription=Internet Control Message\r\nDLL=ICMP.so\r\nRFC=rfc792.txt\r\n"
             b"URL=https://example.org/icmp\r\n\r\n[6]\r\nName = TCP \r\nDLL=\"TCP.so\"\r\n")
write("profile", "settings", text("Halvern") + text("LogFileName") + text("Resource/FileLog.txt") + SETTINGS)
write("profile", "catalogue", text("6") + text("Name") + text(" quoted ") + CATALOGUE)
write("profile", "lf-only", text("new") + text("Key") + text("'a'") + b"top=1\n[a]\nk='v'\n[A]\nk=other\n")
write("profile", "cr-cr-lf", text("b") + text("x") + text("") + b"[b]\r\r\nx = \"\t\"\r\r\n; note\r\r\n=novalue\r\r\n")

# --- dnsfile: address, name, then the file bytes.
write("dnsfile", "cr-cr-lf", text("10.0.0.1") + text("host1") + b"10.0.0.12\thost12\r\r\n10.0.0.2\thost2\r\r\n")
write("dnsfile", "lf", text("192.168.0.5") + text("host5.example") + b"192.168.0.6\thost6\n10.0.0.1\tbad name\n")
write("dnsfile", "found", text("10.0.0.1") + text("unused") + b"10.0.0.1\thost1\r\n")
write("dnsfile", "no-final-end", text("10.0.0.3") + text("host3") + b"10.0.0.1\thost1")

# --- capturefile: whole pcap and pcapng files.
def pcap(linktype, frames, magic=0xA1B2C3D4, endian="<"):
    out = struct.pack(endian + "IHHiIII", magic, 2, 4, 0, 0, 65535, linktype)
    for i, frame in enumerate(frames):
        out += struct.pack(endian + "IIII", 1700000000 + i, 500 * i, len(frame), len(frame)) + frame
    return out


def ethernet(payload, vlans=()):
    out = bytes(6) + bytes([2, 0, 0, 0, 0, 1])
    for tag in vlans:
        out += struct.pack("!HH", tag, 7)
    return out + struct.pack("!H", 0x0800) + payload + bytes(max(0, 46 - len(payload)))


def sll(payload):
    return struct.pack("!HHH8sH", 0, 1, 6, bytes(8), 0x0800) + payload


def sll2(payload):
    return struct.pack("!HHIHBB8s", 0x0800, 0, 2, 1, 0, 6, bytes(8)) + payload


def null(payload):
    return struct.pack("<I", 2) + payload


def pcapng(frames):
    def block(kind, body):
        body += bytes((4 - len(body) % 4) % 4)
        length = 12 + len(body)
        return struct.pack("<II", kind, length) + body + struct.pack("<I", length)
    out = block(0x0A0D0D0A, struct.pack("<IHHq", 0x1A2B3C4D, 1, 0, -1))
    out += block(1, struct.pack("<HHI", 1, 0, 65535))
    for i, frame in enumerate(frames):
        ts = (1700000000 + i) * 1000000
        out += block(6, struct.pack("<IIIII", 0, ts >> 32, ts & 0xFFFFFFFF, len(frame), len(frame)) + frame)
    out += block(3, struct.pack("<I", len(frames[0])) + frames[0])
    return out


write("capturefile", "raw", pcap(101, [icmp_echo(), tcp_syn(), udp_dns()]))
write("capturefile", "ethernet-vlan", pcap(1, [ethernet(tcp_syn()), ethernet(igmp_report(), [0x8100, 0x88A8]),
                                              ethernet(b"\x00" * 28)[:12] + b"\x08\x06" + bytes(28)]))
write("capturefile", "nanosecond-big-endian", pcap(228, [udp_dns(), other_protocol()], 0xA1B23C4D, ">"))
write("capturefile", "cooked", pcap(113, [sll(icmp_echo()), sll(tcp_syn())]))
write("capturefile", "cooked-v2", pcap(276, [sll2(udp_dns())]))
write("capturefile", "loopback", pcap(0, [null(icmp_echo()), struct.pack(">I", 2) + tcp_syn()]))
write("capturefile", "pcapng", pcapng([ethernet(icmp_echo()), ethernet(tcp_syn())]))


def wifi(payload, control=0x08, flags=0x01):
    header = struct.pack("<BBH", control, flags, 0) + bytes([2, 0, 0, 0, 0, 1]) * 3 + b"\x10\x00"
    if control & 0x80:
        header += b"\x00\x00"
    return header + b"\xaa\xaa\x03\x00\x00\x00\x08\x00" + payload


def radiotap(frame):
    return struct.pack("<BBHI", 0, 0, 17, 3) + bytes(8) + b"\x10" + frame + b"\xde\xad\xbe\xef"


def nflog(payload):
    return b"\x02\x00\x00\x00" + struct.pack("<HH", 8, 1) + b"\x08\x00\x01\x00" + \
        struct.pack("<HH", 4 + len(payload), 9) + payload + bytes((4 - len(payload) % 4) % 4)


write("capturefile", "ppp", pcap(9, [b"\xff\x03\x00\x21" + icmp_echo(), b"\x21" + udp_dns()]))
write("capturefile", "cisco-hdlc", pcap(104, [b"\x0f\x00\x08\x00" + tcp_syn()]))
write("capturefile", "wifi", pcap(105, [wifi(udp_dns()), wifi(icmp_echo(), 0x88, 0x01)]))
write("capturefile", "radiotap", pcap(127, [radiotap(wifi(tcp_syn()))]))
write("capturefile", "ppi", pcap(192, [struct.pack("<BBHI", 0, 0, 8, 105) + wifi(igmp_report())]))
write("capturefile", "ipnet", pcap(226, [b"\x02\x02\x00\x00" + bytes(20) + udp_dns()]))
write("capturefile", "nflog", pcap(239, [nflog(icmp_echo())]))


def pcapng_block(kind, body, endian="<"):
    body += bytes((4 - len(body) % 4) % 4)
    length = 12 + len(body)
    return struct.pack(endian + "II", kind, length) + body + struct.pack(endian + "I", length)


def pcapng_section(endian, interfaces, packets):
    """interfaces: (link type, options bytes); packets: (interface, frame)."""
    out = pcapng_block(0x0A0D0D0A, struct.pack(endian + "IHHq", 0x1A2B3C4D, 1, 0, -1), endian)
    for link, options in interfaces:
        out += pcapng_block(1, struct.pack(endian + "HHI", link, 0, 0) + options, endian)
    for i, (interface, frame) in enumerate(packets):
        ts = (1700000000 + i) * 1000000
        out += pcapng_block(6, struct.pack(endian + "IIIII", interface, ts >> 32, ts & 0xFFFFFFFF, len(frame),
                                           len(frame)) + frame, endian)
    return out


# Interfaces of different link types, if_tsresol and if_tsoffset, an obsolete packet block, and a
# second section in the other byte order.
TSRESOL_NS = struct.pack("<HHB3x", 9, 1, 9) + struct.pack("<HHq", 14, 8, 3600) + struct.pack("<HH", 0, 0)
mixed = pcapng_section("<", [(1, b""), (101, TSRESOL_NS), (147, b"")],
                       [(0, ethernet(tcp_syn())), (1, udp_dns()), (2, icmp_echo()), (1, icmp_echo())])
mixed += pcapng_block(2, struct.pack("<HHIIII", 1, 0, 0, 5, len(tcp_syn()), len(tcp_syn())) + tcp_syn())
mixed += pcapng_section(">", [(113, b"")], [(0, sll(udp_dns()))])
write("capturefile", "pcapng-mixed-sections", mixed)
write("capturefile", "pcap-gzip", gzip.compress(pcap(101, [icmp_echo(), tcp_syn(), udp_dns()]), mtime=0))
write("capturefile", "pcapng-gzip", gzip.compress(mixed, mtime=0))


def ether_type(payload, kind, vlans=()):
    out = bytes(6) + bytes([2, 0, 0, 0, 0, 1])
    for tag in vlans:
        out += struct.pack("!HH", tag, 7)
    return out + struct.pack("!H", kind) + payload


def pppoe(payload, protocol=0x0021):
    return struct.pack("!BBHHH", 0x11, 0, 0x1234, len(payload) + 2, protocol) + payload


def mpls(payload, labels):
    return b"".join(struct.pack("!I", (16 + i) << 12 | (1 << 8 if i == labels - 1 else 0) | 64)
                    for i in range(labels)) + payload


write("capturefile", "pppoe-mpls", pcap(1, [ether_type(pppoe(udp_dns()), 0x8864),
                                           ether_type(pppoe(icmp_echo()), 0x8864, [0x8100]),
                                           ether_type(mpls(tcp_syn(), 2), 0x8847),
                                           ether_type(pppoe(mpls(udp_dns(), 1), 0x0281), 0x8864)]))
write("capturefile", "nflog-bridge", pcap(239, [b"\x07" + nflog(udp_dns())[1:]]))
write("capturefile", "fddi", pcap(10, [b"\x50" + bytes(12) + b"\xaa\xaa\x03\x00\x00\x00\x08\x00" + tcp_syn()]))
write("capturefile", "frelay", pcap(107, [b"\x18\x41\x03\xcc" + icmp_echo(),
                                          b"\x18\x41\x03\x00\x80\x00\x00\x00\x08\x00" + udp_dns()]))
write("capturefile", "ipoib", pcap(242, [bytes(40) + b"\x08\x00\x00\x00" + udp_dns()]))


# --- packet: rule files, catalogue, DNS file, resolver answers, datagram, then the choices at the end.
RULE_FILES = ["protocol", "src_ip", "src_port", "dest_ip", "dest_port", "text"]
HEADER = "// Filter Rules\r\n// Dravonel - ./qzrt\r\n// Check\r\n\r\n"
OPEN = {name: "" for name in RULE_FILES[:5]}  # present and without values: every datagram passes
FLAG_AUTO_DNS, FLAG_USE_DNS_FILE, FLAG_SYSTEM, FLAG_NO_LOG, FLAG_TEMP, FLAG_REVERSE, FLAG_PROTOCOLS = (
    1, 2, 4, 8, 16, 32, 64)
FLAG_LENGTH, FLAG_PURGE = 128, 256
RULE_SHIFT = 9


def packet_input(datagram, flags, rules, catalogue=b"", dns=b"", reverse="", protocol_name="", stated=0,
                 length=0, seconds=1700000000):
    """rules: rule file name -> text; files not named are missing."""
    front = b""
    for i, name in enumerate(RULE_FILES):
        if name in rules:
            flags |= 1 << (RULE_SHIFT + i)
        front += text(rules.get(name, ""))
    front += text(catalogue) + text(dns) + text(reverse) + text(protocol_name)
    # Integers are read from the end, last byte first: each is stored little-endian, in reverse order of reading.
    tail = bytes([stated]) + struct.pack("<QHH", seconds - INT64_MIN, length, flags)
    return front + datagram + tail


# A "DLL" value's first byte picks the plug-in: 1 ICMP, 2 TCP, 3 IGMP, 0 or empty none.
PLUGIN_CATALOGUE = (b"[1]\r\nName=ICMP\r\nDLL=\x01\r\n[6]\r\nName=TCP\r\nDLL=\x02\r\n[2]\r\nDLL=\x03igmp\r\n"
                    b"[99]\r\nName=test\r\n")
write("packet", "icmp-plugin", packet_input(icmp_echo(), FLAG_TEMP, OPEN, PLUGIN_CATALOGUE))
write("packet", "tcp-filtered-resolved", packet_input(
    tcp_syn(), FLAG_AUTO_DNS | FLAG_USE_DNS_FILE | FLAG_REVERSE,
    {"protocol": HEADER + "1\r\n6\r\n(Empty)\r\n\r\n", "src_ip": HEADER + "10.0.0.1\r\n", "src_port": "40000\n",
     "dest_ip": "10.0.0.2\n192.168.0.1\n", "dest_port": "// ports\n80\r\n53\r\n", "text": HEADER + "GET\r\n"},
    PLUGIN_CATALOGUE, b"10.0.0.1\thost1\r\r\n", "server.example"))
write("packet", "udp-system-protocols", packet_input(
    udp_dns(), FLAG_SYSTEM | FLAG_PROTOCOLS | FLAG_AUTO_DNS | FLAG_REVERSE, dict(OPEN, text="nothing\r\n\x00\r\n"),
    b"", b"", "bad name", "udp", 17))
write("packet", "igmp-long", packet_input(igmp_report(), FLAG_LENGTH | FLAG_PURGE, OPEN, PLUGIN_CATALOGUE,
                                          length=1500))
write("packet", "unknown-protocol-rejected", packet_input(other_protocol(), FLAG_NO_LOG,
                                                          dict(OPEN, dest_ip="172.16.0.9\r\n"), PLUGIN_CATALOGUE))
write("packet", "short", packet_input(b"\x45\x00\x00", 0, OPEN, b"", seconds=-1))
print("corpora written under", os.path.join(HERE, "corpus"), file=sys.stderr)
