/*
 * Tests two awaitable dialogs: confirmAction, which yields true or false, and chooseFolder, which
 * yields the folder whose button was tapped. Each question's task is handed to a small coroutine
 * that writes the result into state the test still holds. The test then drives the dialog with
 * clicks or keys and polls with QTRY until the answer arrives. Dialogs are found by object name as
 * children of the window they were opened on.
 */
#include "l10n/app_l10n_delegate.h"
#include "ui/widgets/confirm_action.h"
#include "ui/widgets/folder_chooser.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace Folivra;

class SharedDialogsTest : public QObject
{
    Q_OBJECT

private:
    // Held through shared_ptr so record can write the answer after ask has returned; answer stays
    // empty until the question ends.
    struct Asked
    {
        std::optional<bool> answer;
        QDialog *dialog = nullptr;
    };

    // Both arguments are taken by value, so the question and the shared state live in the
    // coroutine frame until it completes.
    static QCoro::Task<> record(QCoro::Task<bool> question, std::shared_ptr<Asked> asked)
    {
        asked->answer = co_await std::move(question);
    }

    std::shared_ptr<Asked> ask(QWidget &window, bool destructive)
    {
        auto asked = std::make_shared<Asked>();
        record(Ui::confirmAction(&window, *m_l10n, QStringLiteral("Delete it?"), destructive),
               asked);
        // Looked up right after the call, so the dialog must already be a child of the window when
        // confirmAction first suspends.
        asked->dialog = window.findChild<QDialog *>(QStringLiteral("confirmAction"));
        return asked;
    }

    // Matches on the visible text; returns null when no button has it.
    QPushButton *button(QDialog *dialog, const QString &text)
    {
        for (auto *b : dialog->findChildren<QPushButton *>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }

    std::unique_ptr<Core::AppL10n> m_l10n = Core::AppL10nDelegate::load(QStringLiteral("en"));

private slots:
    void answers_data();
    void answers();
    void dialogGoneWithItsWindowAnswersNo();
    // The same way of waiting serves the editor's folder dialog, which is deleted on close too.
    void folderChooserYieldsTheTappedFolder();
};

// destructive picks whether the confirm button reads Delete or OK, an empty press means Escape
// instead of a click, and answer is the expected result.
void SharedDialogsTest::answers_data()
{
    QTest::addColumn<bool>("destructive");
    QTest::addColumn<QString>("press");
    QTest::addColumn<bool>("answer");
    QTest::newRow("delete") << true << "Delete" << true;
    QTest::newRow("ok") << false << "OK" << true;
    QTest::newRow("cancel") << true << "Cancel" << false;
    QTest::newRow("escape") << false << "" << false;
}

void SharedDialogsTest::answers()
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
    // The confirm button's object name marks its style: destructiveButton for deletions,
    // filledButton otherwise.
    QCOMPARE(yes->objectName(), destructive ? QStringLiteral("destructiveButton")
                                            : QStringLiteral("filledButton"));
    if (press.isEmpty())
        QTest::keyClick(asked->dialog, Qt::Key_Escape);
    else
        QTest::mouseClick(button(asked->dialog, press), Qt::LeftButton);
    QTRY_COMPARE(asked->answer, std::optional(answer));
}

void SharedDialogsTest::dialogGoneWithItsWindowAnswersNo()
{
    auto window = std::make_unique<QWidget>();
    window->show();
    auto asked = ask(*window, true);
    // Destroying the window while its dialog is open must still end the question, answering false.
    window.reset();
    QTRY_COMPARE(asked->answer, std::optional(false));
}

void SharedDialogsTest::folderChooserYieldsTheTappedFolder()
{
    QWidget window;
    window.show();
    Core::Folder work;
    work.id = QStringLiteral("f1");
    work.name = QStringLiteral("Work");
    work.path = QStringLiteral("Work");
    // The outer optional stays empty until the task finishes; the inner one is the chooser's own
    // result, which must be set.
    std::optional<std::optional<Ui::FolderOption>> chosen;
    // A lambda coroutine called at once; out refers to chosen, which the test keeps alive while it
    // polls.
    [](QCoro::Task<std::optional<Ui::FolderOption>> task,
       std::optional<std::optional<Ui::FolderOption>> &out) -> QCoro::Task<> {
        out = co_await std::move(task);
    }(Ui::chooseFolder(&window, *m_l10n, {work}), chosen);
    // folderOption1 must yield the Work folder, whose id is f1.
    auto *option = window.findChild<QToolButton *>(QStringLiteral("folderOption1"));
    QVERIFY(option);
    option->click();
    QTRY_VERIFY(chosen);
    QVERIFY(*chosen);
    QCOMPARE((*chosen)->folderId, std::optional<QString>(QStringLiteral("f1")));
}

QTEST_MAIN(SharedDialogsTest)
#include "shared_dialogs_test.moc"
