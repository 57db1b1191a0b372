#pragma once

#include "l10n/app_l10n.h"

#include <QStringList>

#include <memory>

class QTranslator;

namespace Folivra::Ui {

// The interface language for the whole process: our message catalogue for the user's most
// preferred supported language, Qt's own texts (dialog buttons, text-field menus) in the same
// language where Qt ships them, and the right-to-left layout for Arabic.
class AppLanguage
{
public:
    // The user's preferred languages as the system reports them (QLocale::uiLanguages()). The
    // POSIX "C" locale names no language; Qt treats it as US English, and so do we.
    static QStringList systemPreferred(const QStringList &uiLanguages);

    // `preferred` is the user's list, most preferred first (QLocale::uiLanguages()).
    explicit AppLanguage(const QStringList &preferred);
    // Takes Qt's translation out of the application again.
    ~AppLanguage();

    const Core::AppL10n &l10n() const { return *m_l10n; }
    // "ar", "de", …
    QString code() const { return m_l10n->localeName(); }
    bool hasQtTranslation() const { return bool(m_qtTranslator); }

private:
    std::unique_ptr<Core::AppL10n> m_l10n;
    std::unique_ptr<QTranslator> m_qtTranslator;
};

} // namespace Folivra::Ui
