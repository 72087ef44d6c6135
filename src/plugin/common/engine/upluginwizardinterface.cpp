/*
 * Stores the factory for a run's wizard form, makes a new form from it on request, and provides
 * the default way to close a form from outside.
 */
#include "upluginwizardinterface.h"

#include "system/uexception.h"

#include <QDialog>

namespace pelvaro {

namespace {
TPluginWizardFactory &Factory()
{
    static TPluginWizardFactory factory;
    return factory;
}
} // namespace

void IPluginWizard::Stop()
{
    if (auto *dialog = qobject_cast<QDialog *>(Window()))
        dialog->done(QDialog::Rejected);
}

void SetPluginWizardFactory(TPluginWizardFactory factory)
{
    Factory() = std::move(factory);
}

bool HasPluginWizardFactory()
{
    return static_cast<bool>(Factory());
}

std::unique_ptr<IPluginWizard> CreatePluginWizard()
{
    if (!Factory())
        throw Exception(QStringLiteral("No wizard form registered"));
    // The first call fetches the stored factory and the second runs it; a null form raises the
    // same error.
    std::unique_ptr<IPluginWizard> wizard = Factory()();
    if (!wizard)
        throw Exception(QStringLiteral("No wizard form registered"));
    return wizard;
}

} // namespace pelvaro
