// Building the protocol number, the copy line and the context menu texts of a row.
#include "ui/main/PacketRowText.h"

#include <climits>
#include <cstddef>

// Reads the protocol number out of a column's text and builds the texts for copying a row, its
// context menu and a row without bytes. The functions share no state and work only on their
// arguments. The number is what follows the last slash, or the whole text without one; leading
// white space and one sign are accepted and the first other character ends it, so "TCP/6" gives 6
// and "TCP/" gives 0.
int ProtocolNumberOfColumn(const std::string& protocolText)
{
    const std::size_t slash = protocolText.rfind('/');
    const std::string number = slash == std::string::npos ? protocolText : protocolText.substr(slash + 1);
    std::size_t pos = 0;
    while (pos < number.size() && (number[pos] == ' ' || (number[pos] >= '\t' && number[pos] <= '\r')))
        ++pos;
    bool negative = false;
    if (pos < number.size() && (number[pos] == '+' || number[pos] == '-')) {
        negative = number[pos] == '-';
        ++pos;
    }
    // Accumulated with saturation, so a long digit run cannot overflow.
    long long value = 0;
    for (; pos < number.size() && number[pos] >= '0' && number[pos] <= '9'; ++pos) {
        // Holding at one above INT_MAX lets a long negative run come out as INT_MIN, while a
        // positive one is cut to INT_MAX below.
        value = value * 10 + (number[pos] - '0');
        if (value > INT_MAX)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(value);
}

std::string CopyLine(const RowColumns& columns)
{
    return "Packet Num.(" + columns[0] + "), Time/Date(" + columns[1] + "), Prt./Num.(" + columns[2] +
           "), Src. IP(" + columns[3] + "), Dst. IP(" + columns[4] + "), Other(" + columns[5] + ")";
}

ContextMenuTexts BuildContextMenuTexts(const std::string& description, const std::string& rfc,
                                       const std::string& url)
{
    // The enabled flags are set only where there is something to show; the placeholder texts leave
    // them at their defaults.
    ContextMenuTexts texts;
    if (!rfc.empty()) {
        texts.rfcText = description + " RFC: " + rfc;
        texts.rfcEnabled = true;
    } else if (!description.empty()) {
        texts.rfcText = description;
        texts.rfcEnabled = true;
    } else {
        texts.rfcText = "(No Information)";
    }
    if (url.empty()) {
        texts.urlText = "(NO URL)";
    } else {
        texts.urlText = "URL: " + url;
        texts.urlEnabled = true;
    }
    return texts;
}

std::string NotHeldText(const std::string& numberText)
{
    return "Row " + numberText + ": its bytes are no longer held (temporary files off, cleared or purged)";
}
