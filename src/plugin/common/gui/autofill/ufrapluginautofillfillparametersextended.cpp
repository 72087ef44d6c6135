/*
 * Lets the user choose how pages get their layouts and what happens to each picture, and turns the
 * ticks into plain values for the run. ImageNumbers and the two flags for the current and the
 * existing layout must be set before Initialize, which fills the count boxes and ticks a first
 * arrangement from them. From then on the click handlers first bring the dependent controls up to
 * date through UpdateControls and then report through Fire. The getters read the controls
 * directly, so they hold no state of their own.
 */
#include "ufrapluginautofillfillparametersextended.h"

#include "gui/uguivalidator.h"
#include "gui/umessagedlg.h"
#include "system/uexception.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalBlocker>

namespace pelvaro {

namespace {

QLabel *ExtendedBoldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

TFraPluginAutofillFillParametersExtended::TFraPluginAutofillFillParametersExtended(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FraSettingsExt"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    // Sets the object name and hands the same pointer back, so a control is made, named and stored
    // in one expression with its own type kept.
    const auto named = [](auto *widget, const char *name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    rbLayoutRandom = named(new QRadioButton(QStringLiteral("automatische Anordnung"), this), "rbLayoutRandom");
    rbLayoutFixed = named(new QRadioButton(QStringLiteral("fixe Bildanzahl pro Seite"), this), "rbLayoutFixed");
    cbxImagePerPageCount = named(new QComboBox(this), "cbxImagePerPageCount");
    chkImagePerPageLimit = named(new QCheckBox(QStringLiteral("Max. Anzahl Bilder / Seite"), this), "chkImagePerPageLimit");
    cbxImagePerPageLimit = named(new QComboBox(this), "cbxImagePerPageLimit");
    rbLayoutCurrent = named(new QRadioButton(QStringLiteral("aktuelles Layout (aktuelle Seite)"), this), "rbLayoutCurrent");
    rbLayoutExisting = named(new QRadioButton(QStringLiteral("bestehendes Layout (alle Seiten)"), this), "rbLayoutExisting");
    chkImageRotate = named(new QCheckBox(QStringLiteral("Bildformat nach Bereich ausrichten"), this), "chkImageRotate");
    chkImageInfoAsText = named(new QCheckBox(QStringLiteral("Information als Text einfügen"), this), "chkImageInfoAsText");
    chkImageInfoAsTextList = named(new QListWidget(this), "chkImageInfoAsTextList");
    chkImagesAsBackground =
        named(new QCheckBox(QStringLiteral("Bilder auch als Hintergrund einfügen"), this), "chkImagesAsBackground");
    chkImagesAsBackground->setChecked(true);

    // The three texts side by side, each a finger's tap.
    chkImageInfoAsTextList->setFlow(QListView::LeftToRight);
    chkImageInfoAsTextList->setWrapping(false);
    chkImageInfoAsTextList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chkImageInfoAsTextList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QStringList items{QStringLiteral("Dateiname"), QStringLiteral("Kommentar (Exif)"),
                            QStringLiteral("Aufnahmedatum (Exif)")};
    // The order of the items matters: item i becomes bit i in ImageTextInfos, so moving or
    // inserting one changes what a stored value means.
    for (int i = 0; i < items.size(); ++i) {
        auto *item = new QListWidgetItem(items[i], chkImageInfoAsTextList);
        // The list alone turns the tick (the view would turn it once more on the box).
        item->setFlags(Qt::ItemIsEnabled);
        item->setCheckState(i == 0 ? Qt::Checked : Qt::Unchecked);
    }
    // The items are only enabled, not user-checkable, so this handler does the ticking.
    // setCheckState raises itemChanged, which is connected below and calls Fire. That connection
    // comes after the items are made, so their first ticks report nothing.
    connect(chkImageInfoAsTextList, &QListWidget::itemClicked, this, [](QListWidgetItem *item) {
        // The whole item is the target, its small box included.
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    // Every tick, on the item or on its box, changes what the pages take.
    connect(chkImageInfoAsTextList, &QListWidget::itemChanged, this, [this] { Fire(); });

    // Initialize reaches this group through rbLayoutRandom->group(), so the radios need an
    // explicit one and cannot rely on sharing a parent.
    auto *group = new QButtonGroup(this);
    for (QRadioButton *radio : {rbLayoutRandom, rbLayoutFixed, rbLayoutCurrent, rbLayoutExisting})
        group->addButton(radio);

    grid->addWidget(ExtendedBoldLabel(QStringLiteral("Layoutauswahl"), this), 0, 0, 1, 2);
    grid->addWidget(rbLayoutRandom, 1, 0);
    grid->addWidget(rbLayoutCurrent, 1, 1);
    auto *fixedRow = new QHBoxLayout;
    fixedRow->addWidget(rbLayoutFixed);
    fixedRow->addWidget(cbxImagePerPageCount);
    grid->addLayout(fixedRow, 2, 0);
    grid->addWidget(rbLayoutExisting, 2, 1);
    auto *limitRow = new QHBoxLayout;
    limitRow->addWidget(chkImagePerPageLimit);
    limitRow->addWidget(cbxImagePerPageLimit);
    grid->addLayout(limitRow, 3, 0);
    grid->addWidget(ExtendedBoldLabel(QStringLiteral("Bilder"), this), 4, 0, 1, 2);
    grid->addWidget(chkImageRotate, 5, 0);
    grid->addWidget(chkImagesAsBackground, 5, 1);
    grid->addWidget(chkImageInfoAsText, 6, 0, 1, 2);
    grid->addWidget(chkImageInfoAsTextList, 7, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    // The radios and check boxes use clicked, which setChecked does not emit, so Initialize can
    // set them quietly. The combo boxes use currentIndexChanged, which code triggers too; that is
    // why changes made to them here sit behind a QSignalBlocker.
    for (QRadioButton *radio : {rbLayoutRandom, rbLayoutFixed, rbLayoutCurrent, rbLayoutExisting})
        connect(radio, &QRadioButton::clicked, this, [this] { rbLayoutClick(); });
    connect(chkImagePerPageLimit, &QCheckBox::clicked, this, [this] { chkImagePerPageLimitClick(); });
    connect(chkImageInfoAsText, &QCheckBox::clicked, this, [this] { chkImageInfoAsTextClick(); });
    connect(cbxImagePerPageCount, &QComboBox::currentIndexChanged, this, [this] { Fire(); });
    connect(cbxImagePerPageLimit, &QComboBox::currentIndexChanged, this, [this] { Fire(); });
}

// OnChange is optional, and calling an empty std::function would throw.
void TFraPluginAutofillFillParametersExtended::Fire()
{
    if (OnChange)
        OnChange();
}

// Returns 0 when nothing is selected; the callers take 0 as "no number chosen".
int TFraPluginAutofillFillParametersExtended::ChosenNumber(const QComboBox *box)
{
    return box->currentIndex() < 0 ? 0 : box->currentText().toInt();
}

// Ticks the first arrangement by the number of entries: two or more give the automatic one,
// exactly one the fixed count, none the pages' own layouts. So one radio is ticked afterwards and
// Arrangement has an answer.
void TFraPluginAutofillFillParametersExtended::Initialize()
{
    FillImageCounts(false);
    // This counts the entries, not the distinct numbers: the count 3 listed once with and once
    // without text gives 2 here, though the box shows a single 3.
    const int count = static_cast<int>(ImageNumbers.size());
    // Several radios are set and cleared at once: the group's exclusivity would refuse the clearing.
    auto *group = rbLayoutRandom->group();
    group->setExclusive(false);
    rbLayoutRandom->setChecked(count >= 2);
    rbLayoutRandom->setEnabled(count >= 2);
    rbLayoutCurrent->setEnabled(CurrentLayoutAllowed);
    rbLayoutExisting->setEnabled(ExistingLayoutAllowed);
    rbLayoutFixed->setEnabled(count >= 1);
    rbLayoutFixed->setChecked(count == 1);
    rbLayoutCurrent->setChecked(false);
    rbLayoutExisting->setChecked(!rbLayoutRandom->isChecked() && !rbLayoutFixed->isChecked());
    group->setExclusive(true);
    // A box with one number needs no choice. Without the blocker this selection would already call
    // OnChange.
    if (cbxImagePerPageCount->count() == 1) {
        const QSignalBlocker block(cbxImagePerPageCount);
        cbxImagePerPageCount->setCurrentIndex(0);
    }
    UpdateControls();
}

// Derives what is enabled and visible from the ticks alone, so it can be called at any time and as
// often as needed.
void TFraPluginAutofillFillParametersExtended::UpdateControls()
{
    chkImagePerPageLimit->setEnabled(rbLayoutRandom->isChecked());
    // Reads the state the line before has just set, so the two must stay in this order.
    cbxImagePerPageLimit->setEnabled(chkImagePerPageLimit->isEnabled() && chkImagePerPageLimit->isChecked());
    cbxImagePerPageCount->setEnabled(rbLayoutFixed->isChecked());
    chkImageInfoAsText->setVisible(AnyFilenameAsText());
    // isHidden tells whether the box was hidden on purpose. isVisible would also be false while
    // the window around it is not yet shown, and the list would then stay away.
    chkImageInfoAsTextList->setVisible(!chkImageInfoAsText->isHidden() && chkImageInfoAsText->isChecked());
}

void TFraPluginAutofillFillParametersExtended::FillImageCounts(bool textCapableOnly)
{
    for (QComboBox *box : {cbxImagePerPageCount, cbxImagePerPageLimit}) {
        // Clearing and refilling moves the index several times, and each move would call Fire; the
        // click handler reports once itself when it is done.
        const QSignalBlocker block(box);
        const QString current = box->currentIndex() < 0 ? QString() : box->currentText();
        box->clear();
        // each count once: a template may list one count for pages with and
        // without an information text
        for (const auto &number : ImageNumbers)
            if ((!textCapableOnly || number.FilenameAsText) && box->findText(QString::number(number.Value)) < 0)
                box->addItem(QString::number(number.Value));
        // Brings the former choice back by its text, as its index may have moved. With 1, 2 and 4
        // listed, 2 chosen and only 1 and 4 able to carry a text, findText gives -1 and
        // ChosenNumber then 0. An empty former choice needs the -1 too, since adding to an empty
        // box selects its first entry.
        box->setCurrentIndex(current.isEmpty() ? -1 : box->findText(current));
    }
}

// A count may be listed twice, so one entry with text support is enough, wherever it stands.
bool TFraPluginAutofillFillParametersExtended::HasFilenameAsText(int value) const
{
    for (const auto &number : ImageNumbers)
        if (number.Value == value && number.FilenameAsText)
            return true;
    return false;
}

bool TFraPluginAutofillFillParametersExtended::AnyFilenameAsText() const
{
    for (const auto &number : ImageNumbers)
        if (number.FilenameAsText)
            return true;
    return false;
}

// Before Initialize no radio is ticked and this throws, so the frame must be initialised first.
TAutoFillArrangement TFraPluginAutofillFillParametersExtended::Arrangement() const
{
    if (rbLayoutRandom->isChecked())
        return TAutoFillArrangement::afaRandom;
    if (rbLayoutFixed->isChecked())
        return TAutoFillArrangement::afaFixed;
    if (rbLayoutCurrent->isChecked())
        return TAutoFillArrangement::afaCurrent;
    if (rbLayoutExisting->isChecked())
        return TAutoFillArrangement::afaExisting;
    throw Exception(QStringLiteral("Unsupported autofill arrangement"));
}

// Gives the number in the box even while another arrangement is ticked, so the caller has to look
// at Arrangement as well.
int TFraPluginAutofillFillParametersExtended::FixedImageCount() const
{
    return ChosenNumber(cbxImagePerPageCount);
}

// 0 means no maximum. The check box keeps its tick when another arrangement disables it, hence the
// look at isEnabled too.
int TFraPluginAutofillFillParametersExtended::ImagePerPageLimit() const
{
    if (!chkImagePerPageLimit->isEnabled() || !chkImagePerPageLimit->isChecked())
        return 0;
    return ChosenNumber(cbxImagePerPageLimit);
}

// One bit per ticked item: "Dateiname" and "Aufnahmedatum (Exif)" give 1 | 4 = 5. The result is 0
// when the option is off and also when it is on with no item ticked.
int TFraPluginAutofillFillParametersExtended::ImageTextInfos() const
{
    if (!chkImageInfoAsText->isChecked())
        return 0;
    int infos = 0;
    for (int i = 0; i < chkImageInfoAsTextList->count(); ++i)
        if (chkImageInfoAsTextList->item(i)->checkState() == Qt::Checked)
            infos |= 1 << i;
    return infos;
}

bool TFraPluginAutofillFillParametersExtended::ImageRotate() const
{
    return chkImageRotate->isChecked();
}

bool TFraPluginAutofillFillParametersExtended::ImageAsBackground() const
{
    return chkImagesAsBackground->isChecked();
}

// The controls come first: ImagePerPageLimit depends on the enabled state set there, and a
// listener called by Fire may read it.
void TFraPluginAutofillFillParametersExtended::rbLayoutClick()
{
    UpdateControls();
    Fire();
}

void TFraPluginAutofillFillParametersExtended::chkImagePerPageLimitClick()
{
    UpdateControls();
    Fire();
}

// Checks the chosen numbers before the boxes are refilled, because the refill drops a number
// without text support and the choice would vanish without a word.
void TFraPluginAutofillFillParametersExtended::chkImageInfoAsTextClick()
{
    try {
        const bool on = chkImageInfoAsText->isChecked();
        const QString refused = QStringLiteral("Für diese Bildanzahl ist die Option \"Information als Text\" nicht möglich");
        // 0 means no number is picked yet, so there is nothing to refuse.
        if (on && rbLayoutFixed->isChecked() && FixedImageCount() != 0)
            TGuiValidator::Validate(HasFilenameAsText(FixedImageCount()), chkImageInfoAsText, TMsgDlgType::Warning,
                                    refused);
        if (on && chkImagePerPageLimit->isChecked() && ChosenNumber(cbxImagePerPageLimit) != 0)
            TGuiValidator::Validate(HasFilenameAsText(ChosenNumber(cbxImagePerPageLimit)), chkImageInfoAsText,
                                    TMsgDlgType::Warning, refused);
    } catch (const EAbort &) {
        // A refusal takes the tick back and leaves both boxes as they were. setChecked emits no
        // clicked, so this handler is not entered again.
        chkImageInfoAsText->setChecked(false);
        return;
    }
    // Ticked, the boxes shrink to the counts with text support; unticked, all counts come back.
    FillImageCounts(chkImageInfoAsText->isChecked());
    UpdateControls();
    Fire();
}

} // namespace pelvaro
