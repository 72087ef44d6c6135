#pragma once

// The text editor's spelling dialogs, all kiosk dialogs: the suggestion dialog
// "Rechtschreibprüfung" (one misspelt word at a time), "Thesaurus" and the
// spelling options "Einstellungen".

#include "gui/ukioskdialog.h"
#include "plugin/common/text/uspellchecker.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace pelvaro {

class TFrmSpellSuggestionDlg : public TKioskDialog
{
    Q_OBJECT
public:
    enum TAction { saReplace, saIgnore, saLearn, saClose };

    TFrmSpellSuggestionDlg(QWidget *parent, const QString &word, const QStringList &suggestions);
    TAction Action() const { return m_action; }
    // The word that replaces the misspelt one.
    QString Replacement() const;

private:
    void finish(TAction action);
    TAction m_action = saClose;
    QListWidget *lstSuggestions = nullptr;
    QLineEdit *edtReplacement = nullptr;
};

class TFrmThesaurusDlg : public TKioskDialog
{
    Q_OBJECT
public:
    TFrmThesaurusDlg(QWidget *parent, const QString &word, const QList<TThesaurusMeaning> &meanings);
    // The synonym chosen; empty when none.
    QString Replacement() const;

private:
    QListWidget *lstSynonyms = nullptr;
};

class TFrmSpellOptionsDlg : public TKioskDialog
{
    Q_OBJECT
public:
    TFrmSpellOptionsDlg(QWidget *parent, const TSpellOptions &options);
    TSpellOptions Options() const;

private:
    QCheckBox *chkUpperCase = nullptr;
    QCheckBox *chkDigits = nullptr;
};

} // namespace pelvaro
