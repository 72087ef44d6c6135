/*
 * Builds three modal-style dialogs that only collect a choice; the caller reads the result from
 * the object once the dialog has closed. The suggestion dialog reports an action and a replacement
 * text, the thesaurus the current list entry, and the options dialog a fresh TSpellOptions. None
 * of them changes the text or the options it was given. Accepted or rejected alone is not enough
 * for the suggestion dialog, since three of its actions accept.
 */
#include "ufrmlayouteditorspelldialogs.h"

#include "gui/utouchscrolling.h"
#include "plugin/common/gui/layouteditor/uformshortcuthelper.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace pelvaro {

namespace {

// Shared by the suggestion and thesaurus lists: at least four button heights tall, with each row
// at least one button height so that a finger can hit it. The parent owns the list.
QListWidget *touchList(QWidget *parent)
{
    auto *list = new QListWidget(parent);
    list->setMinimumHeight(4 * KioskLook::ButtonHeight);
    list->setStyleSheet(QStringLiteral("QListWidget::item { min-height: %1px; }").arg(KioskLook::ButtonHeight));
    EnableTouchScrolling(list);
    return list;
}

} // namespace

TFrmSpellSuggestionDlg::TFrmSpellSuggestionDlg(QWidget *parent, const QString &word, const QStringList &suggestions)
    : TKioskDialog(parent, QStringLiteral("Rechtschreibprüfung"))
{
    setObjectName(QStringLiteral("FrmSpellSuggestionDlg"));
    new TFormShortcutHelper(this); // Alt alone does nothing here
    auto *lbl = new QLabel(QStringLiteral("Nicht im Wörterbuch: %1").arg(word), this);
    lbl->setObjectName(QStringLiteral("lblWord"));
    lbl->setFont(LookFont(KioskLook::TTextRole::Body));
    Body()->addWidget(lbl);
    // With no suggestions the field starts with the misspelt word, ready to be corrected by hand.
    edtReplacement = new QLineEdit(suggestions.isEmpty() ? word : suggestions.first(), this);
    edtReplacement->setObjectName(QStringLiteral("edtReplacement"));
    edtReplacement->setMinimumHeight(KioskLook::ButtonHeight);
    Body()->addWidget(edtReplacement);
    lstSuggestions = touchList(this);
    lstSuggestions->setObjectName(QStringLiteral("lstSuggestions"));
    lstSuggestions->addItems(suggestions);
    Body()->addWidget(lstSuggestions);
    // Connected after the list is filled. From then on a newly chosen row overwrites whatever was
    // typed in the field; tapping the row that is already current emits nothing and leaves the
    // typed text alone.
    connect(lstSuggestions, &QListWidget::currentTextChanged, edtReplacement, &QLineEdit::setText);

    auto *replace = AddButton(QStringLiteral("Ersetzen"), KioskLook::TColourRole::Primary, QStringLiteral("btnReplace"));
    auto *ignore = AddButton(QStringLiteral("Ignorieren"), KioskLook::TColourRole::Neutral, QStringLiteral("btnIgnore"));
    auto *learn = AddButton(QStringLiteral("Hinzufügen"), KioskLook::TColourRole::Neutral, QStringLiteral("btnLearn"));
    auto *close = AddButton(QStringLiteral("Schließen"), KioskLook::TColourRole::Danger, QStringLiteral("btnClose"));
    connect(replace, &QPushButton::clicked, this, [this] { finish(saReplace); });
    connect(ignore, &QPushButton::clicked, this, [this] { finish(saIgnore); });
    connect(learn, &QPushButton::clicked, this, [this] { finish(saLearn); });
    connect(close, &QPushButton::clicked, this, [this] { finish(saClose); });
    EvenButtonWidths();
}

// Returns the field, not the list row, so a correction typed by hand counts. It is filled after
// ignoring or closing too; only saReplace gives it a meaning.
QString TFrmSpellSuggestionDlg::Replacement() const { return edtReplacement->text(); }

// The action is stored before the dialog closes, so it is there when the caller continues.
// Ignoring and learning accept as well, so callers must check Action(). A dialog rejected without
// passing through here keeps the initial saClose.
void TFrmSpellSuggestionDlg::finish(TAction action)
{
    m_action = action;
    if (action == saClose)
        reject();
    else
        accept();
}

TFrmThesaurusDlg::TFrmThesaurusDlg(QWidget *parent, const QString &word, const QList<TThesaurusMeaning> &meanings)
    : TKioskDialog(parent, QStringLiteral("Thesaurus"))
{
    setObjectName(QStringLiteral("FrmThesaurusDlg"));
    new TFormShortcutHelper(this); // Alt alone does nothing here
    auto *lbl = new QLabel(meanings.isEmpty() ? QStringLiteral("Keine Einträge für %1").arg(word)
                                              : QStringLiteral("Bedeutungen von %1").arg(word),
                           this);
    lbl->setFont(LookFont(KioskLook::TTextRole::Body));
    Body()->addWidget(lbl);
    lstSynonyms = touchList(this);
    lstSynonyms->setObjectName(QStringLiteral("lstSynonyms"));
    // Merges the synonyms of all meanings into one list in their given order. The word itself is
    // dropped in any case, while duplicates are dropped only when spelt identically: for "Haus",
    // the synonyms "haus", "Gebäude", "Gebäude", "gebäude" leave "Gebäude" and "gebäude".
    for (const TThesaurusMeaning &m : meanings)
        for (const QString &s : m.Synonyms)
            if (s.compare(word, Qt::CaseInsensitive) != 0 && lstSynonyms->findItems(s, Qt::MatchExactly).isEmpty())
                lstSynonyms->addItem(s);
    Body()->addWidget(lstSynonyms);
    auto *replace = AddButton(QStringLiteral("Ersetzen"), KioskLook::TColourRole::Primary, QStringLiteral("btnReplace"));
    auto *cancel = AddButton(QStringLiteral("Abbrechen"), KioskLook::TColourRole::Danger, QStringLiteral("btnCancel"));
    // No row is current yet and no signal has come, so the button is disabled by hand. It follows
    // the current row from here on, and with an empty list it stays disabled.
    replace->setEnabled(false);
    connect(lstSynonyms, &QListWidget::currentRowChanged, replace, [replace](int row) { replace->setEnabled(row >= 0); });
    connect(replace, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    EvenButtonWidths();
}

QString TFrmThesaurusDlg::Replacement() const
{
    // The current item is null while nothing has been chosen, and always for an empty list.
    return lstSynonyms->currentItem() ? lstSynonyms->currentItem()->text() : QString();
}

TFrmSpellOptionsDlg::TFrmSpellOptionsDlg(QWidget *parent, const TSpellOptions &options)
    : TKioskDialog(parent, QStringLiteral("Einstellungen"))
{
    setObjectName(QStringLiteral("FrmSpellOptionsDlg"));
    new TFormShortcutHelper(this); // Alt alone does nothing here
    chkUpperCase = new QCheckBox(QStringLiteral("Wörter in Großbuchstaben ignorieren"), this);
    chkDigits = new QCheckBox(QStringLiteral("Wörter mit Ziffern ignorieren"), this);
    chkUpperCase->setObjectName(QStringLiteral("chkUpperCase"));
    chkDigits->setObjectName(QStringLiteral("chkDigits"));
    for (QCheckBox *c : {chkUpperCase, chkDigits}) {
        c->setMinimumHeight(KioskLook::ButtonHeight);
        c->setFont(LookFont(KioskLook::TTextRole::Body));
        Body()->addWidget(c);
    }
    // The given options are only read here; later ticks stay in the boxes until Options() is
    // called.
    chkUpperCase->setChecked(options.IgnoreUpperCaseWords);
    chkDigits->setChecked(options.IgnoreWordsWithDigits);
    auto *ok = AddButton(QStringLiteral("&OK"), KioskLook::TColourRole::Primary, QStringLiteral("btnOk"));
    auto *cancel = AddButton(QStringLiteral("&Abbrechen"), KioskLook::TColourRole::Danger, QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    EvenButtonWidths();
}

// Reads the boxes as they stand, whether the dialog was accepted or cancelled, so the caller must
// check the result before using it.
TSpellOptions TFrmSpellOptionsDlg::Options() const
{
    TSpellOptions o;
    o.IgnoreUpperCaseWords = chkUpperCase->isChecked();
    o.IgnoreWordsWithDigits = chkDigits->isChecked();
    return o;
}

} // namespace pelvaro
