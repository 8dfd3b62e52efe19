// The table of dialog templates: the about box, the main window and the options dialog's, by number.
#include "resources/DialogTemplateTable.h"

#include "resources/OptionDialogTemplates.h"
#include "resources/ProgramVersion.h"
#include "resources/ProjectLinks.h"
#include "resources/ResourceIds.h"

namespace {

// Returns the About box by value; FindDialogTemplate keeps the copy that callers see. The three
// links and the OK button have ids of their own. The other rows share -1, so Control(-1) would
// return just the first of them, the icon.
DialogTemplate AboutTemplate()
{
    using K = ControlKind;
    constexpr unsigned kNoPrefix = ControlStyle::kNoPrefix;
    // HALVERN_VERSION_TEXT is joined to the literal before it, so it must expand to a string
    // literal itself.
    return {ResourceId::kAboutDialog, 235, 135, "MS Sans Serif", 8, "Information about Halvern", 0,
            {{-1, 11, 17, 20, 20, K::Icon, "500"},
             {-1, 40, 10, 131, 8, K::Text, "Halvern " HALVERN_VERSION_TEXT, kNoPrefix},
             {-1, 40, 25, 131, 8, K::Text, "(C) 2026 the Halvern developers"},
             {-1, 40, 40, 155, 8, K::Text, "Written by the Halvern developers."},
             {-1, 40, 50, 78, 8, K::Text, "Bugs, ideas, cool girls:", kNoPrefix},
             {ResourceId::kMailLink, 121, 50, 83, 8, K::Text, ProjectLinks::kMail},
             {-1, 40, 61, 78, 8, K::Text, "For news and other:", kNoPrefix},
             {ResourceId::kWebLink, 121, 61, 83, 8, K::Text, ProjectLinks::kWeb},
             {-1, 40, 71, 78, 8, K::Text, "Find Halvern on irc:", kNoPrefix},
             {ResourceId::kIrcLink, 121, 71, 83, 8, K::Text, ProjectLinks::kIrc},
             {-1, 40, 87, 155, 17, K::Text,
              "Thanks to everyone who tried the test builds and reported what they found."},
             {-1, 40, 104, 155, 24, K::Text,
              "The capture routine stays small: one packet socket, one filter and a poll loop."},
             {1, 178, 7, 50, 14, K::DefaultButton, "OK"}}};
}

}  // namespace

const DialogTemplate* FindDialogTemplate(int id)
{
    // Built on the first call and kept until the program ends, so the returned pointers stay
    // valid. The main window's two rows name no kind and default to Custom.
    static const std::vector<DialogTemplate> templates = {
        AboutTemplate(),
        {ResourceId::kMainDialog, 460, 190, "MS Sans Serif", 8, "Halvern", ResourceId::kMainMenu,
         {{ResourceId::kPacketList, 127, 7, 326, 103}, {ResourceId::kHexView, 127, 117, 326, 66}}},
    };
    for (const DialogTemplate& dialog : templates)
        if (dialog.id == id)
            return &dialog;
    // Number 106 matches neither 101 nor 107 above and is found here. The first match wins, so
    // numbers must be unique across both tables.
    for (const DialogTemplate& dialog : OptionDialogTemplates())
        if (dialog.id == id)
            return &dialog;
    return nullptr;
}
