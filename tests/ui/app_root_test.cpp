#include "fake_screens.h"
#include "support/state_fixture.h"

#include "l10n/app_l10n_delegate.h"
#include "ui/app_language.h"
#include "ui/folivra_app.h"
#include "ui/root_view.h"
#include "ui/screens/agreement_screen.h"
#include "ui/screens/boot_error_screen.h"
#include "ui/screens/home_shell.h"
#include "ui/screens/splash_screen.h"
#include "ui/widgets/navigator.h"

#include <QCheckBox>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace Folivra;
using Page = Ui::RootView::Page;

namespace {

// Reads an agreement file from the Qt resources as UTF-8, so it can be compared with what the
// screen displays.
QString readAsset(const QString &name)
{
    QFile file(QStringLiteral(":/assets/agreement/") + name);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

} // namespace

class AppRootTest : public QObject
{
    Q_OBJECT

private:
    // The window over a state whose start-up is running, with stand-in screens.
    // The start-up as the real platform runs it: the keychain answers a moment later.
    static QCoro::Task<> slowBootstrap(Core::AppState &state)
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        co_await state.bootstrap();
    }

    // The screen factory ignores the state and localisation it is given, and returns the fake
    // screens' factories, so no real screen content is built.
    std::unique_ptr<Ui::FolivraApp> start(Core::AppState &state)
    {
        auto app = std::make_unique<Ui::FolivraApp>(
            state, slowBootstrap(state), QStringList{QStringLiteral("en")},
            [this](Core::AppState &, const Core::AppL10n &) { return m_screens.factories(); });
        app->show();
        return app;
    }

    Test::FakeScreens m_screens;

private slots:
    void bootErrorWinsOverTheAgreement();
    void firstStartAsksForTheAgreementThenGoesStraightHome();
    void continueIsEnabledOnlyWhileTicked();
    void themeFollowsTheSeedWithoutLosingTheScreen();
    void windowKeepsItsPlaceAndMinimumSize();
    void agreementLanguage_data();
    void agreementLanguage();
    void unreadableAgreementLeavesAnEmptyBody();
    void languageResolution_data();
    void languageResolution();
};

// A regular file sits where the library folder must be created, so opening the database fails
// during bootstrap. The boot error page is then shown even though the agreement was never
// accepted. Its text is exactly textFor of the recorded error, behind a bilingual heading.
void AppRootTest::bootErrorWinsOverTheAgreement()
{
    // A file where the library folder must go: opening the database fails.
    QTemporaryDir tmp;
    const Core::Directories dirs = Core::Directories::under(tmp.path());
    QDir().mkpath(dirs.documents);
    QFile blocker(Core::AppDb::defaultLibraryRoot(dirs));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    Test::StateFixture f;
    Core::AppEnvironment env = f.environment();
    env.dirs = dirs;
    Core::AppDb db(dirs);
    Core::AppState state(db, env);
    auto app = start(state);

    QTRY_VERIFY(app->root());
    QVERIFY(!state.agreementAccepted());
    QCOMPARE(app->root()->page(), Page::bootError);
    QVERIFY(!app->findChild<Ui::AgreementScreen *>());
    auto *error = app->findChild<Ui::BootErrorScreen *>();
    QVERIFY(error);
    QVERIFY(error->shownText().startsWith(QStringLiteral("Ошибка запуска / Startup error:\n\n")));
    QCOMPARE(error->shownText(), Ui::BootErrorScreen::textFor(*state.bootError()));

    // A later notification (a setter) does not take the error away.
    state.setOpenInEdit(false);
    QCOMPARE(app->root()->page(), Page::bootError);
}

// The inner scope destroys the first window before the settings file is read, so the accepted flag
// is checked after that window has gone.
void AppRootTest::firstStartAsksForTheAgreementThenGoesStraightHome()
{
    Test::StateFixture f;
    {
        Core::AppState &state = f.make();
        auto app = start(state);
        QVERIFY(app->splash());
        QTRY_VERIFY(app->root());
        QVERIFY(!app->splash());
        QCOMPARE(app->root()->page(), Page::agreement);

        auto *agreement = app->findChild<Ui::AgreementScreen *>();
        QVERIFY(agreement);
        agreement->acceptBox()->setChecked(true);
        QTest::mouseClick(agreement->continueButton(), Qt::LeftButton);
        QCOMPARE(app->root()->page(), Page::home);
        QVERIFY(app->root()->navigator()->top()->inherits("Folivra::Ui::HomeShell"));
        f.settle();
    }
    QCOMPARE(QSettings(f.settingsPath(), QSettings::IniFormat).value("agreement_accepted"),
             QVariant(true));

    // The next start: the splash gives way to the home shell directly.
    Core::AppState &again = f.make();
    auto app = start(again);
    QTRY_VERIFY(app->root());
    QCOMPARE(app->root()->page(), Page::home);
    QVERIFY(!app->findChild<Ui::AgreementScreen *>());
    f.settle();
}

// A settings notification that does not change the seed emits no applied signal; a new seed emits
// it once. The QPointer would go null if the shown screen were rebuilt, so the final check proves
// the screen survived the theme change.
void AppRootTest::themeFollowsTheSeedWithoutLosingTheScreen()
{
    Test::StateFixture f;
    Core::AppState &state = f.make();
    auto app = start(state);
    QTRY_VERIFY(app->root());
    QPointer<Ui::Screen> shown = app->root()->navigator()->top();
    const auto brightness = app->theme().systemBrightness();
    QSignalSpy applied(&app->theme(), &Ui::Theme::applied);

    state.setOpenInEdit(false); // a notification without a new seed
    QCOMPARE(applied.count(), 0);
    state.setThemeSeed(0xFF2E7D32);
    QCOMPARE(applied.count(), 1);
    QCOMPARE(Ui::Theme::current(), Core::ColorScheme::fromSeed(0xFF2E7D32, brightness));
    QCOMPARE(app->root()->navigator()->top(), shown.data());
    f.settle();
}

// The window opens where it was closed, at that size, and never shrinks below a usable size.
void AppRootTest::windowKeepsItsPlaceAndMinimumSize()
{
    Test::StateFixture f;
    const QRect placed(QPoint(40, 30), QSize(500, 520));
    {
        Core::AppState &state = f.make();
        auto app = start(state);
        QTRY_VERIFY(app->root());
        app->resize(150, 150);
        QVERIFY(app->width() >= 360 && app->height() >= 480);
        app->setGeometry(placed);
        QTRY_COMPARE(app->geometry(), placed);
        QVERIFY(app->close());
        f.settle();
    }
    QVERIFY(QSettings(f.settingsPath(), QSettings::IniFormat).contains("window_geometry"));

    Core::AppState &again = f.make();
    auto app = start(again);
    QCOMPARE(app->geometry(), placed);
    QTRY_VERIFY(app->root());
    f.settle();
}

// A click on the disabled button does nothing, and unticking disables it again. Accepting emits
// settingsChanged exactly once.
void AppRootTest::continueIsEnabledOnlyWhileTicked()
{
    Test::StateFixture f;
    Core::AppState &state = f.make();
    auto l10n = Core::AppL10nDelegate::load(QStringLiteral("en"));
    Ui::AgreementScreen screen(state, *l10n);
    screen.show();
    QPushButton *next = screen.continueButton();

    QVERIFY(!next->isEnabled());
    QTest::mouseClick(next, Qt::LeftButton);
    QVERIFY(!state.agreementAccepted());

    QTest::mouseClick(screen.acceptBox(), Qt::LeftButton);
    QVERIFY(next->isEnabled());
    QTest::mouseClick(screen.acceptBox(), Qt::LeftButton);
    QVERIFY(!next->isEnabled());

    QSignalSpy changed(&state, &Core::AppState::settingsChanged);
    QTest::mouseClick(screen.acceptBox(), Qt::LeftButton);
    QTest::mouseClick(next, Qt::LeftButton);
    QVERIFY(state.agreementAccepted());
    QCOMPARE(changed.count(), 1);
}

// Russian gets its own agreement text. Every other language in these rows falls back to the
// English one.
void AppRootTest::agreementLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("asset");
    QTest::newRow("ru") << "ru" << "agreement_ru.md";
    QTest::newRow("en") << "en" << "agreement_en.md";
    QTest::newRow("de") << "de" << "agreement_en.md";
    QTest::newRow("zh") << "zh" << "agreement_en.md";
}

// text() stays empty until the screen is shown. The text is loaded afterwards, so the test waits
// for it.
void AppRootTest::agreementLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, asset);
    Test::StateFixture f;
    auto l10n = Core::AppL10nDelegate::load(language);
    Ui::AgreementScreen screen(f.make(), *l10n);
    QVERIFY(!screen.text());
    screen.show();
    QTRY_VERIFY(screen.text());
    QVERIFY(!screen.text()->isEmpty());
    QCOMPARE(*screen.text(), readAsset(asset));
}

// A folder with no agreement files leaves an empty but present text, and the agreement can still
// be accepted.
void AppRootTest::unreadableAgreementLeavesAnEmptyBody()
{
    Test::StateFixture f;
    Core::AppState &state = f.make();
    auto l10n = Core::AppL10nDelegate::load(QStringLiteral("en"));
    Ui::AgreementScreen screen(state, *l10n, QStringLiteral(":/no/such/folder"));
    screen.show();
    QTRY_VERIFY(screen.text());
    QCOMPARE(*screen.text(), QString());

    QTest::mouseClick(screen.acceptBox(), Qt::LeftButton);
    QTest::mouseClick(screen.continueButton(), Qt::LeftButton);
    QVERIFY(state.agreementAccepted());
}

// Each row gives the preferred system languages, the expected app language code, whether the
// layout becomes right-to-left, and whether Qt ships its own translations for that code. A C or
// POSIX locale resolves to English even when a supported language follows it.
void AppRootTest::languageResolution_data()
{
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("rightToLeft");
    QTest::addColumn<bool>("qtTexts");
    QTest::newRow("unsupported only") << QStringList{"it-IT"} << "ar" << true << true;
    QTest::newRow("first supported wins") << QStringList{"it", "de-CH", "ru"} << "de" << false
                                          << true;
    QTest::newRow("Brazilian Portuguese") << QStringList{"pt-BR"} << "pt" << false << true;
    QTest::newRow("Chinese") << QStringList{"zh-Hans-CN"} << "zh" << false << true;
    QTest::newRow("Hindi: Qt ships none") << QStringList{"hi-IN"} << "hi" << false << false;
    // A system without a language set reports the POSIX locale.
    QTest::newRow("C locale") << Ui::AppLanguage::systemPreferred({"C"}) << "en" << false
                              << false;
    QTest::newRow("POSIX before German")
        << Ui::AppLanguage::systemPreferred({"POSIX", "de"}) << "en" << false << false;
}

// Building an AppLanguage changes the global layout direction and default locale. Both are reset
// after the scope so the next row starts from left-to-right and the C locale.
void AppRootTest::languageResolution()
{
    QFETCH(QStringList, preferred);
    QFETCH(QString, code);
    QFETCH(bool, rightToLeft);
    QFETCH(bool, qtTexts);
    {
        Ui::AppLanguage language(preferred);
        QCOMPARE(language.code(), code);
        QCOMPARE(QGuiApplication::layoutDirection() == Qt::RightToLeft, rightToLeft);
        QCOMPARE(language.hasQtTranslation(), qtTexts);
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QLocale::setDefault(QLocale::c());
}

QTEST_MAIN(AppRootTest)
#include "app_root_test.moc"
