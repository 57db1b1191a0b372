#pragma once

#include "platform/file_opener.h"
#include "ui/widgets/screen.h"

#include <optional>

class QCheckBox;
class QPushButton;
class QStackedLayout;

namespace Folivra::Core {
class AppL10n;
class AppState;
} // namespace Folivra::Core

namespace Folivra::Ui {

class NoteMarkdown;

// The user agreement, shown until it is accepted: the document for the interface language
// (Russian, or English for every other language), a check box and Continue. There is no way
// back; accepting goes through the application state, and the root moves on when it notifies.
class AgreementScreen : public Screen
{
    Q_OBJECT

public:
    // assetDir holds agreement_ru.md and agreement_en.md; tests point it elsewhere.
    AgreementScreen(Core::AppState &state, const Core::AppL10n &l10n,
                    QString assetDir = QStringLiteral(":/assets/agreement"),
                    QWidget *parent = nullptr);

    // Absent until loaded; "" when the document could not be read.
    const std::optional<QString> &text() const { return m_text; }
    QCheckBox *acceptBox() const { return m_accept; }
    QPushButton *continueButton() const { return m_continue; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void load();

    Core::AppState &m_state;
    const Core::AppL10n &m_l10n;
    QString m_assetDir;
    std::optional<QString> m_text;
    bool m_loadQueued = false;
    Core::SystemFileOpener m_opener;
    QStackedLayout *m_body;
    NoteMarkdown *m_document = nullptr;
    QCheckBox *m_accept;
    QPushButton *m_continue;
};

} // namespace Folivra::Ui
