#pragma once

// The live preview of a border on the selected picture while a finger rests on
// a border tile: the picture shows the border at once, and its own border comes
// back when the finger leaves the list, another picture is selected, or a
// border is applied. At most one picture shows a preview.

#include <memory>

namespace pelvaro {

class ILayoutAuswahlEditor;
class TImageBorder;
class TPluginProjektPageLayoutAreaBorder;
class TPluginProjektPageLayoutImageArea;

class TFraPluginKonfigurationLayoutAuswahlBorderPreview
{
public:
    TFraPluginKonfigurationLayoutAuswahlBorderPreview();
    ~TFraPluginKonfigurationLayoutAuswahlBorderPreview();

    // action 0 show, 1 update, 2 hide. Errors are raised as "%s.Change".
    void Change(int action, const TImageBorder *border, ILayoutAuswahlEditor *editor);
    const TPluginProjektPageLayoutImageArea *PreviewedArea() const { return m_area; }

private:
    const TPluginProjektPageLayoutImageArea *m_area = nullptr;
    std::unique_ptr<TPluginProjektPageLayoutAreaBorder> m_savedBorder;
};

} // namespace pelvaro
