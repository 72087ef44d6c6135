#pragma once

// Copies a page into the page clipboard. Without Shift (and unless content is
// asked for) the copy keeps only its background pictures: the customer copies
// a design, not the photos. A digest of every picture the copy names guards the
// later pastes: a picture whose file changed or went since is left out.

#include <QString>
#include <QStringList>
#include <functional>

namespace pelvaro {

class TPluginProjektPageLayout;

class TPluginProjektPageLayoutClipboardCopyController
{
public:
    explicit TPluginProjektPageLayoutClipboardCopyController(TPluginProjektPageLayout &clipboardPage);

    static QString ClassName() { return QStringLiteral("TPluginProjektPageLayoutClipboardCopyController"); }

    // The clipboard page must be a fresh layout of the source's class.
    void Execute(const TPluginProjektPageLayout &sourceLayout, bool keepContent);
    // Before every paste: empties each area whose picture is no longer the one copied.
    void CheckImageFiles();

    // The MD5 of a file as hexadecimal text; empty when it cannot be read.
    static QString FileDigest(const QString &path);

    // Whether Shift is held (the keyboard; tests script it).
    std::function<bool()> ShiftPressed;
    // One entry per area of the clipboard page: its picture's digest, or empty.
    QStringList ImageHashes;

private:
    TPluginProjektPageLayout &m_clipboardPage;
};

} // namespace pelvaro
