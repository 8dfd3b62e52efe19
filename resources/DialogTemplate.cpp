// The lookup of a dialog template's controls.
#include "resources/DialogTemplate.h"

const ControlTemplate* DialogTemplate::Control(int controlId) const
{
    for (const ControlTemplate& control : controls)
        if (control.id == controlId)
            return &control;
    return nullptr;
}
