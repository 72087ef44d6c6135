/*
 * Walks the source areas once and hands each filled picture or text to the next target of the same
 * kind. Two cursors, one for images and one for texts, remember the last target used, so the kinds
 * keep their order independently of each other. With sources image A, text T, image B and targets
 * image, image, text, A goes to 0, T to 2 and B to 1.
 */
#include "plugin/common/projekt/upluginprojektpagelayoutcontentcopier.h"

#include "plugin/common/model/upluginprojektpagelayoutarea.h"

namespace pelvaro {

namespace {

// The position after `from` of the next target that takes the source's kind; -1 when none.
template<typename Accept>
qsizetype CopierNextTarget(const QList<TPluginProjektPageLayoutArea *> &targets, qsizetype from, Accept accept)
{
    // The search starts behind the last target used, so no target is filled twice. It looks at the
    // kind alone: content a target already holds does not keep it from being taken.
    for (qsizetype i = from + 1; i < targets.size(); ++i)
        if (accept(targets[i]))
            return i;
    return -1;
}

} // namespace

void TPluginProjektPageLayoutContentCopier::Execute(const QList<TPluginProjektPageLayoutArea *> &sourceAreas,
                                                    const QList<TPluginProjektPageLayoutArea *> &targetAreas)
{
    qsizetype lastImage = -1;
    qsizetype lastText = -1;
    // Exactly these two classes: a product's own kinds of area take part in nothing.
    static const QString imageClass = TPluginProjektPageLayoutImageArea().ClassName();
    static const QString textClass = TPluginProjektPageLayoutTextArea().ClassName();
    // The class name is compared first, because the static_cast is valid only for an image area.
    const auto isPlainImage = [](const TPluginProjektPageLayoutArea *a) {
        return a->ClassName() == imageClass && !static_cast<const TPluginProjektPageLayoutImageArea *>(a)->IsBackground();
    };
    const auto isText = [](const TPluginProjektPageLayoutArea *a) { return a->ClassName() == textClass; };
    for (TPluginProjektPageLayoutArea *source : sourceAreas) {
        if (!source->HasContent())
            continue;
        if (isPlainImage(source)) {
            const qsizetype target = CopierNextTarget(targetAreas, lastImage, isPlainImage);
            if (target < 0)
                continue;
            targetAreas[target]->AssignContent(*source);
            lastImage = target;
        } else if (isText(source)) {
            const qsizetype target = CopierNextTarget(targetAreas, lastText, isText);
            if (target < 0)
                continue;
            targetAreas[target]->AssignContent(*source);
            lastText = target;
        }
    }
}

} // namespace pelvaro
