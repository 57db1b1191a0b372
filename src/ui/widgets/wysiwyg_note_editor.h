#pragma once

#include "theme/color_scheme.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QTextEdit;

namespace Folivra::Core {
class AppL10n;
class WysiwygDocument;
} // namespace Folivra::Core

namespace Folivra::Ui {

class WysiwygBlocks;
class WysiwygToolbar;

// The screens the editor's blocks open, supplied by whoever shows the editor: the diagram
// builder (given the flowchart text; nothing when cancelled, else a fenced block) and the
// drawing pad (given the SVG text; nothing or the new SVG text).
struct WysiwygEditorHooks
{
    std::function<QCoro::Task<std::optional<QString>>(QString text)> openDiagramBuilder;
    std::function<QCoro::Task<std::optional<QString>>(QString svg)> openDrawingPad;
};

// A note edited as rich text. The document belongs to the caller (the note editor keeps it and
// writes it back with markdownFrom); the view styles it, draws the flowchart and drawing blocks,
// opens the builder or the pad when one is tapped, and floats the formatting bar over a
// selection. Read-only, it shows the same without the bar and ignores taps on blocks.
class WysiwygNoteEditor : public QWidget
{
    Q_OBJECT

public:
    // folder is the note's absolute directory; hooks may be empty (taps then do nothing).
    WysiwygNoteEditor(Core::WysiwygDocument &state, bool readOnly, QString folder,
        const Core::ColorScheme &scheme, const Core::AppL10n &l10n, WysiwygEditorHooks hooks,
        QWidget *parent = nullptr);
    ~WysiwygNoteEditor() override;

    // A new document: the view starts again at the top.
    void setState(Core::WysiwygDocument &state);

    QTextEdit *textEdit() const { return m_edit; }
    WysiwygToolbar *toolbar() const { return m_toolbar; }
    WysiwygBlocks *blocks() const { return m_blocks; }
    bool isReadOnly() const { return m_readOnly; }

    // The position of the custom block under a point of the viewport, when there is one.
    std::optional<int> blockAt(QPoint viewportPoint) const;
    // What a tap on a block does; both wait for the screen they open.
    QCoro::Task<> editDiagram(int position);
    QCoro::Task<> editDrawing(int position);
    QCoro::Task<> askLink();

    // Puts a builder result (a fenced flowchart block) at the cursor as a block of its own.
    void insertFlowchart(const QString &fencedBlock);

    // The bare flowchart text of a builder result: fence lines and surrounding blank lines gone.
    static QString stripFence(const QString &block);

signals:
    // Something in the document changed (not a drawing: its file changes, the note does not).
    void changed();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void style();
    bool tap(QPoint viewportPoint);

    Core::WysiwygDocument *m_state;
    const bool m_readOnly;
    const QString m_folder;
    Core::ColorScheme m_scheme;
    const Core::AppL10n &m_l10n;
    WysiwygEditorHooks m_hooks;
    // Owned by this view.
    QTextEdit *m_edit = nullptr;
    WysiwygBlocks *m_blocks = nullptr;
    WysiwygToolbar *m_toolbar = nullptr;
};

} // namespace Folivra::Ui
