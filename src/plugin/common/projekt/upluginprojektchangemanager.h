#pragma once

// Whether the open project changed since it was opened or saved: the
// definition and every page are compared in the form a save writes them, so
// whatever a save would store differently (a border, the start month, a turned
// image) counts. A project without any image or text counts as unchanged.

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace pelvaro {

class TPluginProjektDefinition;
class TPluginProjektPageLayout;

class TPluginProjektChangeManager
{
public:
    using TPages = std::vector<std::unique_ptr<TPluginProjektPageLayout>>;

    QString ClassName() const { return QStringLiteral("TPluginProjektChangeManager"); }

    // Takes the project as it is now as the unchanged state. Errors: "%s.UpdateSnapshot".
    void UpdateSnapshot(const TPluginProjektDefinition &definition, const TPages &layouts);
    // Errors: "%s.HasChangedLayout".
    bool HasChanged(const TPluginProjektDefinition &definition, const TPages &layouts) const;
    void Clear();

    // The bytes a save writes for the definition and for a page.
    static QByteArray SavedForm(const TPluginProjektDefinition &definition);
    static QByteArray SavedForm(const TPluginProjektPageLayout &layout);

private:
    bool m_hasSnapshot = false;
    QByteArray m_definition;
    std::vector<QByteArray> m_layouts;
};

} // namespace pelvaro
