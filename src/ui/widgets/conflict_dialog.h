#pragma once

#include "sync/sync_activity.h"

#include <QCoro/QCoroTask>

#include <QDialog>

#include <optional>

class QPushButton;

namespace Folivra::Core {
class AppL10n;
}

namespace Folivra::Ui {

// A file that changed on both sides since the last sync, as the sync engine reports it. A text
// is absent when that side is not valid UTF-8.
struct Conflict
{
    QString path;
    qint64 localMs = 0;
    qint64 remoteMs = 0;
    std::optional<QString> localText;
    std::optional<QString> remoteText;
};

// Asks which version of a conflicting file to keep. Its buttons carry each side's time;
// "show differences" (only when both sides are text) opens the line comparison over it and
// leaves it open. A click outside does not close it; Escape does, without an answer.
class ConflictDialog : public QDialog
{
    Q_OBJECT

public:
    ConflictDialog(Conflict conflict, const Core::AppL10n &l10n, QWidget *parent = nullptr);

    // Set once a version button was pressed.
    std::optional<Core::ConflictChoice> answer() const { return m_answer; }

    // Null when one side is not text.
    QPushButton *showDiffButton() const { return m_showDiff; }
    QPushButton *localButton() const { return m_local; }
    QPushButton *remoteButton() const { return m_remote; }

    // Local time as "{year}-{MM}-{DD} {hh}:{mm}".
    static QString timeText(qint64 ms);
    // The answer without the user: the newer side; a tie keeps the local version.
    static Core::ConflictChoice byTimes(qint64 localMs, qint64 remoteMs);

private:
    void showDiff();

    Conflict m_conflict;
    const Core::AppL10n &m_l10n;
    std::optional<Core::ConflictChoice> m_answer;
    QPushButton *m_showDiff = nullptr;
    QPushButton *m_local;
    QPushButton *m_remote;
};

// Opens the dialog window-modal over the parent's window and yields the user's answer, or the
// answer by times when the dialog closes without one.
QCoro::Task<Core::ConflictChoice> askConflict(QWidget *parent, const Core::AppL10n &l10n,
                                              Conflict conflict);

} // namespace Folivra::Ui
