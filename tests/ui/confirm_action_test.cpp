/*
 * Checks that Ui::confirmAction's task answers true or false depending on how its dialog is left,
 * and answers false when the dialog's window is destroyed. ask starts the question and looks up
 * the dialog by object name right away, so the dialog must exist before the task first suspends.
 * record stores the result in an Asked shared with the test, so it outlives ask. answer stays
 * empty until the task finishes, which QTRY_COMPARE waits for.
 */
#include "l10n/app_l10n_delegate.h"
#include "ui/widgets/confirm_action.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPushButton>
#include <QtTest>

using namespace Folivra;

class ConfirmActionTest : public QObject
{
    Q_OBJECT

private:
    struct Asked
    {
        std::optional<bool> answer;
        QDialog *dialog = nullptr;
    };

    // Never awaited. QCoro tasks run eagerly until their first suspension, and the shared pointer
    // keeps the result slot alive until the coroutine ends.
    static QCoro::Task<> record(QCoro::Task<bool> question, std::shared_ptr<Asked> asked)
    {
        asked->answer = co_await std::move(question);
    }

    std::shared_ptr<Asked> ask(QWidget &window, bool destructive)
    {
        auto asked = std::make_shared<Asked>();
        record(Ui::confirmAction(&window, *m_l10n, QStringLiteral("Delete it?"), destructive),
               asked);
        asked->dialog = window.findChild<QDialog *>(QStringLiteral("confirmAction"));
        return asked;
    }

    QPushButton *button(QDialog *dialog, const QString &text)
    {
        for (auto *b : dialog->findChildren<QPushButton *>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }

    // English, so the button texts in answers_data must match m_l10n's delete_ and ok strings.
    std::unique_ptr<Core::AppL10n> m_l10n = Core::AppL10nDelegate::load(QStringLiteral("en"));

private slots:
    void answers_data();
    void answers();
    void dialogGoneWithItsWindowAnswersNo();
};

void ConfirmActionTest::answers_data()
{
    QTest::addColumn<bool>("destructive");
    QTest::addColumn<QString>("press");
    QTest::addColumn<bool>("answer");
    QTest::newRow("delete") << true << "Delete" << true;
    QTest::newRow("ok") << false << "OK" << true;
    QTest::newRow("cancel") << true << "Cancel" << false;
    // An empty press means leaving with Escape instead of clicking a button.
    QTest::newRow("escape") << false << "" << false;
}

void ConfirmActionTest::answers()
{
    QFETCH(bool, destructive);
    QFETCH(QString, press);
    QFETCH(bool, answer);
    QWidget window;
    window.show();
    auto asked = ask(window, destructive);
    QVERIFY(asked->dialog);
    QPushButton *yes = button(asked->dialog, destructive ? m_l10n->delete_() : m_l10n->ok());
    QVERIFY(yes);
    // The accepting button's object name follows destructive: Delete gets destructiveButton, OK
    // gets filledButton.
    QCOMPARE(yes->objectName(), destructive ? QStringLiteral("destructiveButton")
                                            : QStringLiteral("filledButton"));
    if (press.isEmpty())
        QTest::keyClick(asked->dialog, Qt::Key_Escape);
    else
        QTest::mouseClick(button(asked->dialog, press), Qt::LeftButton);
    QTRY_COMPARE(asked->answer, std::optional(answer));
}

void ConfirmActionTest::dialogGoneWithItsWindowAnswersNo()
{
    auto window = std::make_unique<QWidget>();
    window->show();
    auto asked = ask(*window, true);
    // Destroying the window takes the dialog parented to it, and the pending task must then answer
    // no.
    window.reset();
    QTRY_COMPARE(asked->answer, std::optional(false));
}

QTEST_MAIN(ConfirmActionTest)
#include "confirm_action_test.moc"
