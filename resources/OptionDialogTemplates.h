// The templates of the options dialog (106) and of its six pages (102 to 105, 108, 110).
#pragma once

#include <vector>

#include "resources/DialogTemplate.h"

const std::vector<DialogTemplate>& OptionDialogTemplates();
