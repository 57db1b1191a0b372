/*
 * Exercises ensureWhisperInstalled's dialog against a Whisper service built over a temporary
 * folder and a fake release host. makeWhisper copies a fake whisper-cli into a bin folder returned
 * as the search path and points both download bases at the host. Each test routes the model path,
 * or leaves it unrouted, to decide how the download goes. ask starts the check and records its
 * boolean answer through a shared Asked. The dialog is found by object name under a fresh window
 * shown for each test, and the theme is applied once for the whole case.
 */
#include "fakes/release_host.h"
#include "ui/screenshot.h"

#include "l10n/app_l10n_delegate.h"
#include "services/whisper.h"
#include "ui/theme.h"
#include "ui/widgets/whisper_install_dialog.h"

#include <QLabel>
#include <QTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

using namespace Folivra;

class WhisperInstallDialogTest : public QObject
{
    Q_OBJECT

private:
    const QString kModelPath =
        QStringLiteral("/ggerganov/whisper.cpp/resolve/main/ggml-large-v3-turbo-q5_0.bin");

    struct Asked
    {
        std::optional<bool> answer;
    };

    static QCoro::Task<> record(QCoro::Task<bool> question, std::shared_ptr<Asked> asked)
    {
        asked->answer = co_await std::move(question);
    }

    // A transcriber over temporary folders whose program sits on the search path, as on Linux.
    std::unique_ptr<Core::Whisper> makeWhisper(const QString &prebuiltAsset = {})
    {
        Core::WhisperEnvironment env;
        env.dirs = Core::Directories::under(m_tmp->path());
        env.settingsPath = m_tmp->path() + QStringLiteral("/settings.ini");
        env.config.githubApiBase = m_host->base();
        env.config.modelDownloadBase = m_host->base();
        // Empty by default; a non-empty asset name removes the program hint from the dialog, as
        // the prebuilt test checks.
        env.prebuiltAsset = prebuiltAsset;
        const QString bin = m_tmp->path() + QStringLiteral("/bin");
        QDir().mkpath(bin);
        QFile::copy(QStringLiteral(FOLIVRA_FAKE_WHISPER_CLI), bin + QStringLiteral("/whisper-cli"));
        // bin is captured by value so the closure stays valid after this function returns.
        env.searchPath = [bin] { return bin; };
        return std::make_unique<Core::Whisper>(env);
    }

    std::shared_ptr<Asked> ask(Core::Whisper &whisper)
    {
        auto asked = std::make_shared<Asked>();
        record(Ui::ensureWhisperInstalled(m_window.get(), whisper, *m_l10n), asked);
        return asked;
    }

    // Returns null once the dialog is gone, which tests poll for after an answer arrives.
    Ui::WhisperInstallDialog *dialog() const
    {
        return m_window->findChild<Ui::WhisperInstallDialog *>(QStringLiteral("whisperInstallDialog"));
    }

    template <typename T>
    T *part(const QString &name) const
    {
        // Null while no dialog is open; an empty name matches any child of that type, which is how
        // the lone progress bar is found.
        return dialog() ? dialog()->findChild<T *>(name) : nullptr;
    }

    // Dereferences dialog(), so it must only be called while the dialog exists.
    QPushButton *button(const QString &text) const
    {
        for (auto *b : dialog()->findChildren<QPushButton *>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }

    std::unique_ptr<Core::AppL10n> m_l10n = Core::AppL10nDelegate::load(QStringLiteral("en"));
    Ui::Theme m_theme;
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<Test::ReleaseHost> m_host;
    std::unique_ptr<QWidget> m_window;

private slots:
    // Forced to light before any test, for every dialog built in this case.
    void initTestCase()
    {
        m_theme.setBrightnessOverride(Core::Brightness::Light);
        m_theme.apply(0xFF4C7DF0);
    }

    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        m_host = std::make_unique<Test::ReleaseHost>();
        m_window = std::make_unique<QWidget>();
        m_window->setWindowTitle(QStringLiteral("Folivra"));
        m_window->resize(900, 620);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // The window goes first, so the dialog under it is destroyed before the host and the temporary
    // folder.
    void cleanup()
    {
        m_window.reset();
        m_host.reset();
        m_tmp.reset();
    }

    void installedAnswersYesWithoutAsking()
    {
        auto whisper = makeWhisper();
        // An empty ggml-base.bin in the support folder, with the fake CLI on the path, counts as
        // installed. The answer is already set when ask returns, and no dialog is made.
        QFile model(m_tmp->path() + QStringLiteral("/support/whisper/ggml-base.bin"));
        QDir().mkpath(QFileInfo(model).path());
        QVERIFY(model.open(QIODevice::WriteOnly));
        model.close();
        auto asked = ask(*whisper);
        QCOMPARE(asked->answer, std::optional(true));
        QVERIFY(!dialog());
    }

    void asksThenDownloadsWithProgress()
    {
        auto whisper = makeWhisper();
        Test::RawReply model;
        // 1200 KiB in 100 KiB pieces with 120 ms between them is 12 pieces over about 1.44 s, long
        // enough to see progress pass 40%.
        model.body = QByteArray(1200 * 1024, 'm');
        model.pieceBytes = 100 * 1024;
        model.pieceDelayMs = 120;
        m_host->route(kModelPath, model);

        auto asked = ask(*whisper);
        QTRY_VERIFY(dialog() && dialog()->isVisible());
        QCOMPARE(dialog()->width(), Ui::WhisperInstallDialog::kWidth);
        QVERIFY(part<QLabel>(QStringLiteral("whisperNeedsProgram"))->isVisible());
        // The progress bar and the failure label stay hidden until a download starts or an attempt
        // fails.
        QVERIFY(!part<QProgressBar>({})->isVisible());
        QVERIFY(!part<QLabel>(QStringLiteral("whisperInstallFailed"))->isVisible());
        QVERIFY(button(m_l10n->cancel())->isEnabled());
        QPushButton *download = button(m_l10n->whisperInstall());
        QVERIFY(download && download->isEnabled() && !download->icon().isNull());
        Test::screenshot(QStringLiteral("whisper-install-asking"));

        download->click();
        // progress() is a fraction and the bar counts in thousandths, so 0.4 matches a bar value
        // of at least 400.
        QTRY_VERIFY(whisper->phase() == Core::WhisperPhase::downloadingModel && whisper->progress() > 0.4);
        QCOMPARE(part<QLabel>(QStringLiteral("whisperStatus"))->text(), m_l10n->whisperDownloadingModel());
        QProgressBar *bar = part<QProgressBar>({});
        QVERIFY(bar->isVisible());
        QVERIFY(bar->maximum() == 1000 && bar->value() >= 400);
        // Both buttons are disabled for the whole download.
        QVERIFY(!button(m_l10n->cancel())->isEnabled());
        QVERIFY(!download->isEnabled());
        QTest::keyClick(dialog(), Qt::Key_Escape); // no way out while it runs
        QVERIFY(dialog() && dialog()->isVisible());
        Test::screenshot(QStringLiteral("whisper-install-downloading"));

        // Up to 15 s for the download and install to answer true; the dialog then closes itself.
        QTRY_VERIFY_WITH_TIMEOUT(asked->answer.has_value(), 15000);
        QCOMPARE(asked->answer, std::optional(true));
        QTRY_VERIFY(!dialog());
        QVERIFY(whisper->installed());
    }

    void aFailedInstallClosesAndIsShownNextTime()
    {
        auto whisper = makeWhisper();
        auto asked = ask(*whisper);
        QTRY_VERIFY(dialog());
        // No route is set for the model, so the download fails with HTTP 404. The dialog closes
        // with false, and the error is kept on the service.
        button(m_l10n->whisperInstall())->click();
        QTRY_COMPARE(asked->answer, std::optional(false));
        QTRY_VERIFY(!dialog());
        QCOMPARE(whisper->error(), QStringLiteral("HTTP 404"));

        // The next ask opens the dialog again, now showing the failure label and the stored error
        // in a read-only box.
        auto again = ask(*whisper);
        QTRY_VERIFY(dialog() && dialog()->isVisible());
        QVERIFY(part<QLabel>(QStringLiteral("whisperInstallFailed"))->isVisible());
        QCOMPARE(part<QLabel>(QStringLiteral("whisperInstallFailed"))->text(), m_l10n->whisperInstallFailed());
        auto *error = part<QTextEdit>(QStringLiteral("whisperError"));
        QVERIFY(error->isVisible() && error->isReadOnly());
        QCOMPARE(error->toPlainText(), QStringLiteral("HTTP 404"));
        QVERIFY(error->height() < Ui::WhisperInstallDialog::kErrorMaxHeight); // one line: no empty box
        // Install stays enabled for a retry, and Cancel answers false.
        QVERIFY(button(m_l10n->whisperInstall())->isEnabled());
        Test::screenshot(QStringLiteral("whisper-install-failed"));

        button(m_l10n->cancel())->click();
        QTRY_COMPARE(again->answer, std::optional(false));
    }

    void withAPrebuiltReleaseNoProgramHintIsShown()
    {
        auto whisper = makeWhisper(QStringLiteral("whisper-bin-x64.zip"));
        auto asked = ask(*whisper);
        QTRY_VERIFY(dialog());
        // With a prebuilt asset named, the needs-program label is not created at all, not merely
        // hidden.
        QVERIFY(!part<QLabel>(QStringLiteral("whisperNeedsProgram")));
        // Escape before any download answers false.
        QTest::keyClick(dialog(), Qt::Key_Escape);
        QTRY_COMPARE(asked->answer, std::optional(false));
    }
};

QTEST_MAIN(WhisperInstallDialogTest)
#include "whisper_install_dialog_test.moc"
