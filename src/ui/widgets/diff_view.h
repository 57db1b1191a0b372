#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace Folivra::Core {
class AppL10n;
}

namespace Folivra::Ui {

// The line-by-line difference from the local to the cloud version of a file: a legend, then
// every line with its prefix ("- " only local, "+ " only in the cloud, two spaces for both)
// on a tinted band. One button, OK, closes it.
class DiffView : public QDialog
{
    Q_OBJECT

public:
    DiffView(const QString &path, const QString &localText, const QString &remoteText,
             const Core::AppL10n &l10n, QWidget *parent = nullptr);

    static constexpr int kBoxWidth = 640;
    static constexpr int kBoxHeight = 480;

    // The lines as shown, prefixes included (for tests).
    QString shownText() const;
    QPlainTextEdit *lines() const { return m_lines; }

private:
    void fill(const QString &localText, const QString &remoteText);

    QPlainTextEdit *m_lines;
};

} // namespace Folivra::Ui
