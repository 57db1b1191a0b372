/*
 * Picks the interface language from the user's preferred list and applies it to the whole process:
 * our catalogue, the default QLocale, the layout direction and, where Qt has one, Qt's own
 * translation. The constructor installs the translator and the destructor removes it, so Qt's
 * texts stay translated only while the instance exists.
 */
#include "ui/app_language.h"

#include "l10n/app_l10n_delegate.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace Folivra::Ui {

QStringList AppLanguage::systemPreferred(const QStringList &uiLanguages)
{
    // The order is kept and only C and POSIX change, so ["C", "de"] gives ["en", "de"].
    QStringList preferred;
    for (const QString &language : uiLanguages) {
        const bool posix = language == QLatin1String("C") || language == QLatin1String("POSIX");
        preferred << (posix ? QStringLiteral("en") : language);
    }
    return preferred;
}

AppLanguage::AppLanguage(const QStringList &preferred)
    : m_l10n(Core::AppL10nDelegate::load(Core::AppL10nDelegate::resolveLocale(preferred)))
{
    // This is built from the chosen catalogue's name, not the first preferred language, so
    // default-constructed locales format numbers to match the texts shown.
    const QLocale locale(code());
    QLocale::setDefault(locale);
    QGuiApplication::setLayoutDirection(
        m_l10n->isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);

    // QTranslator looks for the locale's full name first ("qtbase_pt_BR", "qtbase_zh_CN"), then
    // the language alone; Qt ships no Hindi, which keeps its English texts.
    auto translator = std::make_unique<QTranslator>();
    // The translator is kept only when loading and installing both succeed. Otherwise it is
    // destroyed as the constructor ends, and hasQtTranslation reports false.
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        && QCoreApplication::installTranslator(translator.get()))
        m_qtTranslator = std::move(translator);
}

AppLanguage::~AppLanguage()
{
    // It is removed before the unique_ptr member deletes it, so the application is not left
    // pointing at a deleted translator.
    if (m_qtTranslator)
        QCoreApplication::removeTranslator(m_qtTranslator.get());
}

} // namespace Folivra::Ui
