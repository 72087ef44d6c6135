// Printing the confirmation from a result screen: Ignore prints again, Abort gives up.
#include "gui/printing/uprintwithretry.h"
#include "gui/umessagedlg.h"
#include "system/uexception.h"

#include <gtest/gtest.h>

namespace tst_printwithretry {

using namespace pelvaro;

TEST(PrintWithRetry, IgnoreRetriesAbortGivesUp)
{
    QStringList texts;
    std::vector<int> answers;
    SetMessageDlgHandler([&](const QString &text, TMsgDlgType type, TMsgDlgButtons buttons) {
        EXPECT_EQ(type, TMsgDlgType::Error);
        EXPECT_EQ(buttons, TMsgDlgButtons(mbAbort | mbIgnore));
        texts << text;
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    });
    int tries = 0;
    answers = {mrIgnore, mrOk /* box closed */};
    EXPECT_TRUE(PrintWithRetry([&] {
        if (++tries < 3)
            throw Exception(QStringLiteral("kein Papier"));
    }));
    EXPECT_EQ(tries, 3);
    EXPECT_EQ(texts.first(), "Es ist ein Fehler beim Drucken des Lieferscheins aufgetreten: \r\nkein Papier");

    tries = 0;
    answers = {mrAbort};
    EXPECT_FALSE(PrintWithRetry([&] {
        ++tries;
        throw Exception(QStringLiteral("kein Papier"));
    }));
    EXPECT_EQ(tries, 1);
    SetMessageDlgHandler(nullptr);
}

// A failure without text of its own still tells the customer something: its
// cause when it has one, else what kind of failure it was.
TEST(PrintWithRetry, AFailureWithoutTextStillShowsAReason)
{
    QStringList texts;
    SetMessageDlgHandler([&](const QString &text, TMsgDlgType, TMsgDlgButtons) {
        texts << text;
        return int(mrAbort);
    });
    const QString prefix = QStringLiteral("Es ist ein Fehler beim Drucken des Lieferscheins aufgetreten: \r\n");
    EXPECT_FALSE(PrintWithRetry([] { throw Exception(QString()); }));
    EXPECT_FALSE(PrintWithRetry([] { throw ApplicationException(QString(), Exception(QStringLiteral("Papierstau"))); }));
    SetMessageDlgHandler(nullptr);
    EXPECT_EQ(texts, (QStringList{prefix + QStringLiteral("Unbekannter Fehler (Exception ohne Meldung)"),
                                  prefix + QStringLiteral("Papierstau")}));
}

}  // namespace tst_printwithretry
