/*
 * Builds a plain dialog around a wizard definition that the caller fills in through
 * WizardDefinition. Initialize has to run after that and before ShowModal, since it takes the
 * categories from the definition and adds the label and the quit button. The caption methods and
 * Window work on that same dialog.
 */
#include "upluginminimalwizard.h"

#include "business/settings/uversionsettings.h"
#include "gui/ukioskdialog.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginproduktkategorie.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelvaro {

TPluginMinimalWizard::TPluginMinimalWizard() : m_dialog(std::make_unique<TKioskDialog>(nullptr, QString()))
{
    m_dialog->setObjectName(QStringLiteral("frmPluginWizard"));
}

// Defined here because the header only declares TKioskDialog, and unique_ptr needs the complete
// type to delete it.
TPluginMinimalWizard::~TPluginMinimalWizard() = default;

void TPluginMinimalWizard::Initialize()
{
    m_data.Categories = m_definition.Categories;
    TPluginApplicationSettings &root = TPluginApplicationSettings::Instance();
    m_dialog->SetTitle(root.GetVersionSettings().ApplicationName + QStringLiteral(" - ")
                       + root.PluginSettings().Name);
    QStringList titles;
    // A category without a title gives no line, so the label shows no gaps.
    for (const TPluginProduktKategorie *category : m_definition.Categories)
        if (!category->Title.isEmpty())
            titles << category->Title;
    auto *label = new QLabel(titles.join(u'\n'));
    label->setObjectName(QStringLiteral("lblKategorien"));
    label->setFont(m_dialog->LookFont(KioskLook::TTextRole::Body));
    m_dialog->Body()->addWidget(label);
    QPushButton *quit = m_dialog->AddButton(QStringLiteral("Abbrechen"), KioskLook::TColourRole::Danger,
                                            QStringLiteral("btnQuit"));
    QObject::connect(quit, &QPushButton::clicked, m_dialog.get(), &QDialog::reject);
}

bool TPluginMinimalWizard::ShowModal()
{
    // Both must hold: an accepted dialog without print files still counts as not finished.
    return m_dialog->exec() == QDialog::Accepted && !m_data.PrintFiles.isEmpty();
}

QString TPluginMinimalWizard::Caption() const
{
    return m_dialog->Title();
}

void TPluginMinimalWizard::SetCaption(const QString &caption)
{
    m_dialog->SetTitle(caption);
}

QWidget *TPluginMinimalWizard::Window() const
{
    return m_dialog.get();
}

} // namespace pelvaro
