#pragma once

// The images of an autofill run, reduced at random to the number the dialog
// settled on; the images kept stay in their order.

#include "plugin/common/autofill/upluginautofillpagelayoutpattern.h"

namespace pelvaro {

class TExplorerExifCache;

// The record of one image: its full path, its creation time as the file system
// gives it and its capture date from the cache (read on a miss; null when none).
std::unique_ptr<TPluginAutofillSourceFile> MakeAutofillSourceFile(const QString &path, TExplorerExifCache &cache);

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
