// Log records whose exact bytes several tests expect: the packet log's column line, its rule, and
// the record of a bare 20-byte ICMP datagram.
#pragma once

#include <string>

// The line of column numbers and the empty line after it, above every record's dump.
inline const std::string kLogColumns = "      \t01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 \r\n\r\n";
// The rule and the empty line that end every record.
inline const std::string kLogRecordEnd = std::string(82, '-') + "\r\n\r\n";

// 20 bytes, ICMP from 10.0.0.1 to 10.0.0.2, no transport bytes; shown at 09:05:03 on 1 February 2004.
inline const std::string kIcmp20Hex = "45 00 00 14 00 01 00 00 40 01 00 00 0a 00 00 01 0a 00 00 02";
// Its record with the summary "Type (0)   Code (0)" as detail.
inline const std::string kIcmp20Record =
    "Time/Date(09:05:03/01.02.2004)\t\tProtocol/Number(ICMP/1)\r\n"
    "Source(10.0.0.1)\t\t\tDestination(10.0.0.2)\r\n"
    "Type (0)   Code (0)\r\n\r\n" +
    kLogColumns +
    "000001\t45 00 00 14 00 01 00 00 40 01 00 00 0a 00 00 01 0a 00 \tE.......@.........\r\n"
    "000019\t00 02                                                 \t..\r\n" +
    kLogRecordEnd;
