#pragma once

#include "ui/widgets/screen.h"

#include <QList>
#include <QStringList>

class QListWidget;
class QPlainTextEdit;

namespace Folivra::Core {
class AppL10n;
}

namespace Folivra::Ui {

// The terms of every library the program links and of the fonts it carries, each with its
// licence text, under the version line.
class LicensesScreen : public Screen
{
    Q_OBJECT

public:
    struct Entry
    {
        QString name;
        QString licence;
        QStringList texts; // resource paths, shown one after another
    };
    static const QList<Entry> &entries();

    LicensesScreen(const Core::AppL10n &l10n, const QString &versionText, QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }
    QPlainTextEdit *text() const { return m_text; }

private:
    void showEntry(int row);

    QListWidget *m_list;
    QPlainTextEdit *m_text;
};

} // namespace Folivra::Ui
