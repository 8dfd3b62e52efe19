// Test tool: writes numbered versions of one setting to a settings file without end, until it is killed.
#include <cstdlib>
#include <string>

#include "settings/CSettingsStore.h"

// Version n of "Counter" is "n|" repeated to about 3,000 bytes, so a file mixed from two versions
// shows. "Marker" is written once with "start"; readers check it survives every later write.
int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const CSettingsStore settings(argv[1]);
    if (!settings.SetString("Marker", "start"))
        return 1;
    for (unsigned long long n = std::strtoull(argv[2], nullptr, 10);; ++n) {
        const std::string unit = std::to_string(n) + "|";
        std::string value;
        while (value.size() < 3000)
            value += unit;
        if (!settings.SetString("Counter", value))
            return 1;
    }
}
