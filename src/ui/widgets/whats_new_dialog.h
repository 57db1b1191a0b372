#pragma once

#include "services/whats_new.h"

#include <QCoro/QCoroTask>

#include <QDialog>
#include <QPointer>

class QPushButton;

namespace Folivra::Core {
class AppL10n;
class AppState;
} // namespace Folivra::Core

namespace Folivra::Ui {

// The notes of the version just installed: title, date, one dotted row per item and "Got it".
// A click outside closes it too.
class WhatsNewDialog : public QDialog
{
    Q_OBJECT

public:
    WhatsNewDialog(const Core::WhatsNew &notes, const Core::AppL10n &l10n,
                   QWidget *parent = nullptr);

    QPushButton *gotItButton() const { return m_gotIt; }

    static constexpr int kContentWidth = 460;
    static constexpr int kMaxContentHeight = 420;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPushButton *m_gotIt;
};

// After an update, once per version: shows the built-in notes of this version over the shell.
// The very first start and a start without a version change only remember the version.
QCoro::Task<> maybeShowWhatsNew(QPointer<QWidget> shell, Core::AppState &state,
                                const Core::AppL10n &l10n, QString currentVersion,
                                QString changelog = QString::fromLatin1(
                                    Core::kBuiltInChangelog));

} // namespace Folivra::Ui
