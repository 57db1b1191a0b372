#pragma once

#include "l10n/app_l10n_keys.h"

#include <QString>
#include <QStringView>

#include <initializer_list>
#include <utility>

namespace Folivra::Core {

// The message catalogue of one language: every text the user sees, by key (the list and the
// spellings that differ from the keys are in app_l10n_keys.h). Catalogues hold no state; load
// one through AppL10nDelegate.
//
// Parameters are texts the caller has already formatted (counts, sizes, dates, versions); they
// are put in verbatim, with no plural forms or number formatting in any language.
class AppL10n
{
public:
#define FOLIVRA_L10N_ENUM(name) name,
    enum class Text {
        FOLIVRA_L10N_PLAIN_TEXTS(FOLIVRA_L10N_ENUM) FOLIVRA_L10N_PARAM_TEXTS(FOLIVRA_L10N_ENUM)
            Count
    };
#undef FOLIVRA_L10N_ENUM

    virtual ~AppL10n() = default;

    // The language code: "ar", "de", …
    virtual QString localeName() const = 0;
    // The layout direction the interface takes for this language.
    bool isRightToLeft() const;

#define FOLIVRA_L10N_GETTER(name)                                                                  \
    QString name() const                                                                           \
    {                                                                                              \
        return text(Text::name);                                                                   \
    }
    FOLIVRA_L10N_PLAIN_TEXTS(FOLIVRA_L10N_GETTER)
#undef FOLIVRA_L10N_GETTER

    QString confirmMoveTo(const QString &folderName) const;
    QString importedCount(const QString &count) const;
    QString largeNoteNotice(const QString &size) const;
    QString foreignNoteNotice(const QString &encoding) const;
    QString importConverted(const QString &files) const;
    QString importSkipped(const QString &files) const;
    QString everyNMinutes(const QString &n) const;
    QString lastSync(const QString &when) const;
    QString profileVersion(const QString &version) const;
    QString storageSummary(const QString &files, const QString &mb) const;
    QString storageFreed(const QString &mb) const;
    QString updateAvailable(const QString &version) const;
    QString massDeletionMessage(
        const QString &count, const QString &cloud, const QString &names) const;
    QString massDeletionHereMessage(
        const QString &count, const QString &cloud, const QString &names) const;

protected:
    // The text of a plain message, or the pattern of a message with parameters, where "{name}"
    // marks each parameter.
    virtual QString text(Text key) const = 0;

private:
    using Argument = std::pair<QStringView, QStringView>;
    QString fill(Text key, std::initializer_list<Argument> arguments) const;
};

} // namespace Folivra::Core
