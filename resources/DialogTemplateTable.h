// The lookup of the program's dialog templates by number.
#pragma once

#include "resources/DialogTemplate.h"

// The template of the given number, or null when there is none.
const DialogTemplate* FindDialogTemplate(int id);
