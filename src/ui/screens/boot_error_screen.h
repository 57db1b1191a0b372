#pragma once

#include "ui/widgets/screen.h"

class QPlainTextEdit;

namespace Folivra::Ui {

// What the window shows for the rest of the run when the start-up failed: the error and its
// trace under a bilingual heading, selectable so the user can copy it into a report.
class BootErrorScreen : public Screen
{
    Q_OBJECT

public:
    explicit BootErrorScreen(const QString &error, QWidget *parent = nullptr);

    // The heading is fixed in both languages: the catalogue may be what failed.
    static QString textFor(const QString &error);
    QString shownText() const;

private:
    QPlainTextEdit *m_text;
};

} // namespace Folivra::Ui
