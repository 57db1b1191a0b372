#pragma once

#include "flowchart/diagram_draft.h"
#include "theme/color_scheme.h"
#include "ui/widgets/screen.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <optional>

class QComboBox;
class QVBoxLayout;

namespace Folivra::Core {
class AppL10n;
}

namespace Folivra::Ui {

class MermaidView;

// Builds a flowchart without writing the diagram language: blocks, links between them and a
// direction, with the drawing of the current text above them.
//
// Insert finishes the screen with the fenced "mermaid" block (a QString in the variant); going
// back finishes it with an invalid variant and discards every change.
class MermaidBuilderScreen : public Screen
{
    Q_OBJECT

public:
    // initialText is the text inside an existing fence, without the fence lines.
    MermaidBuilderScreen(const Core::AppL10n &l10n, const Core::ColorScheme &scheme,
        const std::optional<QString> &initialText = std::nullopt, QWidget *parent = nullptr);

    const Core::DiagramDraft &draft() const { return m_draft; }
    MermaidView *preview() const { return m_preview; }

    // The dialogs, also reachable from the rows and buttons. Both wait for the user.
    QCoro::Task<> editBlock(qint64 id);
    QCoro::Task<> addLink();

    static constexpr int kPreviewHeight = 220;

private:
    QWidget *makeTitleRow(const Core::AppL10n &l10n);
    QWidget *makeDirectionRow(const Core::AppL10n &l10n);
    // Every change rebuilds the preview and the lists from the draft.
    void rebuild();
    void rebuildLists();

    const Core::AppL10n &m_l10n;
    Core::ColorScheme m_scheme;
    Core::DiagramDraft m_draft;
    // All owned through the layouts.
    QWidget *m_previewBox = nullptr;
    MermaidView *m_preview = nullptr;
    QComboBox *m_direction = nullptr;
    QVBoxLayout *m_lists = nullptr;
};

} // namespace Folivra::Ui
