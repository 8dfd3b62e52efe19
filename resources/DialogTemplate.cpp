// The table of dialog templates and the lookup of a template's controls.
#include "DialogTemplate.h"

#include "OptionDialogTemplates.h"
#include "ResourceIds.h"

const ControlTemplate* DialogTemplate::Control(int controlId) const
{
    for (const ControlTemplate& control : controls)
        if (control.id == controlId)
            return &control;
    return nullptr;
}

const DialogTemplate* FindDialogTemplate(int id)
{
    static const std::vector<DialogTemplate> templates = {
        {ResourceId::kMainDialog, 460, 190, "MS Sans Serif", 8, "Halvern", ResourceId::kMainMenu,
         {{ResourceId::kPacketList, 127, 7, 326, 103}, {ResourceId::kHexView, 127, 117, 326, 66}}},
    };
    for (const DialogTemplate& dialog : templates)
        if (dialog.id == id)
            return &dialog;
    for (const DialogTemplate& dialog : OptionDialogTemplates())
        if (dialog.id == id)
            return &dialog;
    return nullptr;
}
