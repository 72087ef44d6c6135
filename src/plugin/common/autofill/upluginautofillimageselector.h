#pragma once

// The images of an autofill run, reduced at random to the number the dialog
// settled on; the images kept stay in their order.

#include "plugin/common/autofill/upluginautofillpagelayoutpattern.h"

namespace pelvaro {

// Source-list orders: by the date, earlier first; equal dates by the file name
// without folder, lower-cased, compared by character codes.
bool CompareAutofillSourceByFileDate(const TPluginAutofillSourceFile &a, const TPluginAutofillSourceFile &b);
bool CompareAutofillSourceByCaptureDate(const TPluginAutofillSourceFile &a, const TPluginAutofillSourceFile &b);

class TPluginAutofillImageSelector
{
public:
    static QString ClassName() { return QStringLiteral("TPluginAutofillImageSelector"); }
    void Execute(const std::vector<std::unique_ptr<TPluginAutofillSourceFile>> &sourceFiles, int imageCount);

    std::vector<std::unique_ptr<TPluginAutofillSourceFile>> SelectedFiles;
};

} // namespace pelvaro
