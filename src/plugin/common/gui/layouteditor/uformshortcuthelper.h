#pragma once

// Keeps the Alt key pressed alone from doing anything in a dialog (no menu
// mnemonic highlighting, no focus jump): the dialog never sees it.

#include <QObject>

class QWidget;

namespace pelvaro {

class TFormShortcutHelper : public QObject
{
public:
    explicit TFormShortcutHelper(QWidget *form);
    ~TFormShortcutHelper() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_form;
};

} // namespace pelvaro
