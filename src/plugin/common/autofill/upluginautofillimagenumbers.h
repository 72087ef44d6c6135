#pragma once

// The numbers of images per page an autofill run can offer for a template: one
// entry per distinct autofill id length, ascending, with file-name-as-text
// support when any layout of that length supports it. Only layouts the layout
// matching can choose count (single pages with an autofill id), so a number
// offered is always one some layout takes.

#include "plugin/common/model/upluginprojektdefinition.h"

#include <vector>

namespace pelvaro {

void AutoConfigureAutofillImageNumbers(const TPluginProjektDefinition &definition,
                                       std::vector<TPluginProjektDefinitionAutofillImageNumber> &numbers);

} // namespace pelvaro
