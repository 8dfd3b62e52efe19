// InstallPluginEntries: catalogue sections for the three delivered plug-ins, added only where none exists.
#include "protocols/PluginEntries.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/IniFile.h"

namespace {

// Turns the plug-in folder into an absolute path, then walks a fixed table inside one catalogue
// update and gives each number without a section its name and library path.
struct DeliveredPlugin {
    std::string_view section;
    std::string_view name;
};

constexpr std::array<DeliveredPlugin, 3> kDelivered = {{{"1", "ICMP"}, {"2", "IGMP"}, {"6", "TCP"}}};

}  // namespace

bool InstallPluginEntries(const std::string& catalogPath, const std::string& pluginFolder)
{
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(pluginFolder, error);
    if (error)
        return false;
    // Resolves dots by text alone, without looking at the disk: /opt/a/../plugins becomes
    // /opt/plugins.
    folder = folder.lexically_normal();
    return IniUpdate(catalogPath, [&](IniDocument& doc) {
        const std::vector<std::string> sections = doc.Sections();
        bool changed = false;
        for (const DeliveredPlugin& plugin : kDelivered) {
            // Only the section name counts, so a section with an empty or absent DLL is also left
            // alone.
            if (std::find(sections.begin(), sections.end(), plugin.section) != sections.end())
                continue;
            // For folder /opt/plugins and ICMP this gives /opt/plugins/ICMP.so; the slash makes
            // the loader open that file instead of searching.
            std::string file = (folder / (std::string(plugin.name) + ".so")).string();
            std::optional<std::string> stored = StorableIniValue(file);
            if (!stored)
                continue;  // a folder name with a line break cannot be written into the catalogue
            doc.Set(plugin.section, "Name", plugin.name);
            doc.Set(plugin.section, "DLL", *stored);
            changed = true;
        }
        return changed;
    });
}
