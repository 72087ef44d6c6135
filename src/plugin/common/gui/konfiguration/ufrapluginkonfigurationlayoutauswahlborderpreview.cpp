/*
 * Puts a border on the selected picture for a look and brings the picture's own border back
 * afterwards. Change first restores the previous picture when another one is selected or action is
 * 2, then saves and replaces the border of the new one, so the saved border and its area belong
 * together.
 */
#include "ufrapluginkonfigurationlayoutauswahlborderpreview.h"

#include "plugin/common/borders/uimageborder.h"
#include "plugin/common/gui/konfiguration/ulayoutauswahleditor.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "system/uexception.h"

namespace pelvaro {

TFraPluginKonfigurationLayoutAuswahlBorderPreview::TFraPluginKonfigurationLayoutAuswahlBorderPreview() = default;
TFraPluginKonfigurationLayoutAuswahlBorderPreview::~TFraPluginKonfigurationLayoutAuswahlBorderPreview() = default;

void TFraPluginKonfigurationLayoutAuswahlBorderPreview::Change(int action, const TImageBorder *border,
                                                               ILayoutAuswahlEditor *editor)
{
    PELVARO_TRY
    {
        TPluginProjektPageLayoutImageArea *target = editor ? editor->GetSelectedImageArea() : nullptr;
        if (target && target->IsBackground())
            target = nullptr;
        if (m_area && m_savedBorder && ((target && target != m_area) || action == 2)) {
            if (editor)
                editor->SetShownBorder(m_area, *m_savedBorder);
            m_area = nullptr;
            m_savedBorder.reset();
        }
        if (action == 2 || !target || !border)
            return;
        if (!m_savedBorder) {
            // Saved once per picture: a second border tried on the same picture must not replace
            // the original with the first preview's border.
            m_savedBorder = std::make_unique<TPluginProjektPageLayoutAreaBorder>(editor->GetShownBorder(target));
            m_area = target;
        }
        editor->SetShownBorder(target, TPluginProjektPageLayoutAreaBorder::CreateWithId(border->Id, border->DefaultColor));
    }
    PELVARO_RETHROW("%s.Change", QStringLiteral("TFraPluginKonfigurationLayoutAuswahlBorderPreview"))
}

} // namespace pelvaro
