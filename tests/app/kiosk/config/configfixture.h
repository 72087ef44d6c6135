#pragma once

// The configuration dialog on the demo station: message boxes and the error
// dialog recorded with their kind, answers chosen by the test, the dialog built
// on the station's settings, and the two settings files read back.

#include "app/kiosk/demostation.h"

#include "app/kiosk/gui/config/uconfigservices.h"
#include "app/kiosk/gui/config/ufrmconfig.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "system/uexceptionhandler.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace pelvaro::test {

struct RecordedBox
{
    QString text;
    TMsgDlgType type;
};

class ConfigDialogTest : public DemoStationTest
{
protected:
    void SetUp() override
    {
        DemoStationTest::SetUp();
        start(1024, 768);
        SetMessageDlgHandler([this](const QString &t, TMsgDlgType type, TMsgDlgButtons buttons) {
            m_boxes.push_back({t, type});
            m_messages << t;
            if (buttons & mbIgnore)
                return int(m_answerIgnore ? mrIgnore : mrCancel);
            if (buttons & mbCancel)
                return int(m_answerOk ? mrOk : mrCancel);
            return int(mrOk);
        });
        SetErrorDialogShower([this](const QString &text, const std::exception *e, int, bool) {
            m_errors << (text.isEmpty() && e ? ExceptionMessage(*e) : text);
        });
    }
    void TearDown() override
    {
        m_dlg.reset();
        TConfigServices::Reset();
        SetErrorDialogShower(nullptr);
        DemoStationTest::TearDown();
    }

    TKioskUserSettings &user() { return TKioskApplicationSettings::Instance().GetUserSettings(); }

    // Saves the station's user settings as they are in memory, then opens the dialog.
    TFrmConfig &open(TMCDBurner *burner = nullptr)
    {
        TKioskApplicationSettings::Instance().SaveUserSettings();
        m_dlg = std::make_unique<TFrmConfig>(nullptr, burner);
        m_dlg->show();
        settle();
        return *m_dlg;
    }

    static QByteArray bytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static void type(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        if (!text.isEmpty())
            QTest::keyClicks(edit, text);
    }

    template <typename T>
    T *child(const char *name) const
    {
        return m_dlg->findChild<T *>(QString::fromLatin1(name));
    }

    // Presses OK; true when the dialog closed with OK.
    bool pressOk()
    {
        m_boxes.clear();
        m_errors.clear();
        m_dlg->btnOK->click();
        settle();
        return m_dlg->result() == QDialog::Accepted && !m_dlg->isVisible();
    }

    std::unique_ptr<TFrmConfig> m_dlg;
    std::vector<RecordedBox> m_boxes;
    QStringList m_errors;
    bool m_answerIgnore = true;
};

} // namespace pelvaro::test
