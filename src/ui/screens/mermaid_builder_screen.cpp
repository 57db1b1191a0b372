/*
 * Edits a flowchart draft through lists of blocks and links, a direction choice and a live
 * preview, without the user typing the diagram language. Every edit changes m_draft first and then
 * calls rebuild, which replaces the preview view, syncs the direction box and rebuilds both lists
 * from the draft; no widget keeps state of its own. Relabelling a block and adding a link go
 * through window-modal dialogs that the coroutines await; they check that the screen and the
 * dialog still exist before touching either. Insert finishes with the draft's fenced block, and
 * back finishes with nothing.
 */
#include "ui/screens/mermaid_builder_screen.h"

#include "l10n/app_l10n.h"
#include "ui/widgets/dialog_finished.h"
#include "ui/widgets/mermaid_view.h"
#include "ui/widgets/title_bar.h"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace Folivra::Ui {

namespace {
// Created without a parent; the layout it is added to hands it to its widget.
QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

// The tooltip also becomes the accessible name, since the button shows only a glyph; with an empty
// tooltip neither is set.
QToolButton *iconButton(const QString &glyph, const QString &name, const QString &tooltip = {})
{
    auto *button = new QToolButton;
    button->setText(glyph);
    button->setObjectName(name);
    button->setAutoRaise(true);
    if (!tooltip.isEmpty()) {
        button->setToolTip(tooltip);
        button->setAccessibleName(tooltip);
    }
    return button;
}

// The bold title takes the stretch, which pushes the add button to the right edge.
QWidget *sectionHeader(const QString &title, QToolButton *add)
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 8, 8, 0);
    auto *label = new QLabel(title);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    row->addWidget(label, 1);
    row->addWidget(add);
    return header;
}

// The buttons of the builder's dialogs: a text "cancel" and a filled "ok" that Enter presses.
QHBoxLayout *dialogButtons(QDialog *dialog, const Core::AppL10n &l10n)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(l10n.cancel(), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setFlat(true);
    cancel->setAutoDefault(false);
    auto *ok = new QPushButton(l10n.ok(), dialog);
    ok->setObjectName(QStringLiteral("filledButton"));
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    return buttons;
}

// The dialog's layout is a QVBoxLayout that starts with the heading; editBlock and addLink rely on
// this when they cast dialog->layout() and append their fields and buttons.
QDialog *makeDialog(QWidget *parent, const QString &name, const QString &title)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumWidth(320);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto *heading = new QLabel(title, dialog);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    heading->setFont(font);
    layout->addWidget(heading);
    return dialog;
}

// Each item carries the block id as its data, which is what addLink reads back; preset is an index
// into the blocks, so the caller must pass one that exists.
QComboBox *blockChoice(const Core::DiagramDraft &draft, int preset, const QString &name)
{
    auto *choice = new QComboBox;
    choice->setObjectName(name);
    for (const Core::DiagramBlock &block : draft.blocks())
        choice->addItem(block.label, block.id);
    choice->setCurrentIndex(preset);
    return choice;
}
} // namespace

// makeDirectionRow must run before rebuild, which sets m_direction's index; rebuild at the end
// fills the preview and both lists for the first time.
MermaidBuilderScreen::MermaidBuilderScreen(const Core::AppL10n &l10n,
    const Core::ColorScheme &scheme, const std::optional<QString> &initialText, QWidget *parent)
    : Screen(parent)
    , m_l10n(l10n)
    , m_scheme(scheme)
    , m_draft(Core::DiagramDraft::start(initialText))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeTitleRow(l10n));

    m_previewBox = new QWidget;
    m_previewBox->setObjectName(QStringLiteral("previewBox"));
    m_previewBox->setFixedHeight(kPreviewHeight);
    auto *previewLayout = new QVBoxLayout(m_previewBox);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    // rebuild finds this scroll area with findChild, so the preview box must hold no other
    // QScrollArea.
    auto *previewScroll = new QScrollArea;
    previewScroll->setWidgetResizable(true);
    previewScroll->setFrameShape(QFrame::NoFrame);
    previewLayout->addWidget(previewScroll);
    layout->addWidget(m_previewBox);
    layout->addWidget(divider());
    layout->addWidget(makeDirectionRow(l10n));

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("lists"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    m_lists = new QVBoxLayout(content);
    m_lists->setContentsMargins(0, 0, 0, 8);
    m_lists->setSpacing(0);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    rebuild();
}

QWidget *MermaidBuilderScreen::makeTitleRow(const Core::AppL10n &l10n)
{
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 8, 0);
    // finish() with no argument is the discard path: changes in the draft are dropped.
    auto *back = iconButton(QStringLiteral("\u2190"), QStringLiteral("back"));
    connect(back, &QToolButton::clicked, this, [this] { finish(); });
    row->addWidget(back);
    auto *title = new TitleBar(l10n.diagBuilder());
    auto *insert = new QPushButton(l10n.insert());
    insert->setObjectName(QStringLiteral("insert"));
    insert->setFlat(true);
    connect(insert, &QPushButton::clicked, this, [this] { finish(m_draft.fencedBlock()); });
    title->addActionWidget(insert);
    row->addWidget(title, 1);
    return bar;
}

QWidget *MermaidBuilderScreen::makeDirectionRow(const Core::AppL10n &l10n)
{
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 4, 16, 4);
    row->addWidget(new QLabel(l10n.diagDirection() + QStringLiteral(": ")));
    m_direction = new QComboBox;
    m_direction->setObjectName(QStringLiteral("direction"));
    m_direction->addItem(l10n.diagTopDown(), QStringLiteral("TD"));
    m_direction->addItem(l10n.diagLeftRight(), QStringLiteral("LR"));
    // Any direction other than "LR" shows as top-down.
    m_direction->setCurrentIndex(m_draft.direction() == u"LR" ? 1 : 0);
    // activated fires only on user choice, so the setCurrentIndex in rebuild does not call this
    // handler again.
    connect(m_direction, &QComboBox::activated, this, [this](int index) {
        m_draft.setDirection(m_direction->itemData(index).toString());
        rebuild();
    });
    row->addWidget(m_direction);
    row->addStretch();
    return bar;
}

void MermaidBuilderScreen::rebuild()
{
    // The text is the preview's identity: a new view for every change, so its raw-text
    // fallback follows the text.
    auto *scroll = m_previewBox->findChild<QScrollArea *>();
    // A new view per change; the old one is taken out of the scroll area and deleted below, since
    // takeWidget hands back ownership.
    auto *view = new MermaidView(m_draft.mermaid(), m_scheme);
    view->setObjectName(QStringLiteral("preview"));
    delete scroll->takeWidget();
    scroll->setWidget(view);
    m_preview = view;
    // Keeps the box in step when the draft's direction changed other than through the box.
    m_direction->setCurrentIndex(m_draft.direction() == u"LR" ? 1 : 0);
    rebuildLists();
}

void MermaidBuilderScreen::rebuildLists()
{
    // Empties the layout completely; stretch and spacer items have no widget and are only deleted.
    while (QLayoutItem *item = m_lists->takeAt(0)) {
        // The row that was tapped may still be inside its own signal: it leaves the screen now
        // and goes later.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }

    auto *addBlock = iconButton(QStringLiteral("+"), QStringLiteral("addBlock"));
    connect(addBlock, &QToolButton::clicked, this, [this] {
        m_draft.addBlock();
        rebuild();
    });
    m_lists->addWidget(sectionHeader(m_l10n.diagBlocks(), addBlock));
    // Block rows capture the block id, so relabelling or removing reaches the right block by
    // identity.
    for (qsizetype i = 0; i < m_draft.blocks().size(); ++i) {
        const Core::DiagramBlock &block = m_draft.blocks()[i];
        const qint64 id = block.id;
        auto *rowWidget = new QWidget;
        auto *row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(16, 0, 8, 0);
        auto *open = new QPushButton(QStringLiteral("\u25A2   ") + block.label);
        open->setObjectName(QStringLiteral("block-%1").arg(i));
        open->setFlat(true);
        open->setStyleSheet(QStringLiteral("text-align: left; padding: 8px 0;"));
        connect(open, &QPushButton::clicked, this, [this, id] { editBlock(id); });
        row->addWidget(open, 1);
        auto *remove = iconButton(QStringLiteral("\u2715"), QStringLiteral("deleteBlock-%1").arg(i),
            m_l10n.delete_());
        connect(remove, &QToolButton::clicked, this, [this, id] {
            m_draft.removeBlock(id);
            rebuild();
        });
        row->addWidget(remove);
        m_lists->addWidget(rowWidget);
    }

    m_lists->addWidget(divider());
    auto *addLinkButton = iconButton(QStringLiteral("+"), QStringLiteral("addLink"));
    connect(addLinkButton, &QToolButton::clicked, this, [this] { addLink(); });
    m_lists->addWidget(sectionHeader(m_l10n.diagLinks(), addLinkButton));
    // Link rows capture the index instead; this holds because every removal rebuilds the lists, so
    // an index never outlives the order it was taken from.
    for (qsizetype i = 0; i < m_draft.links().size(); ++i) {
        const Core::DiagramLink &link = m_draft.links()[i];
        // For example blocks "Start" and "End" with label "yes" read "Start → End  (yes)"; an
        // empty label adds nothing.
        QString text = m_draft.labelOf(link.from) + QStringLiteral(" \u2192 ")
            + m_draft.labelOf(link.to);
        if (!link.label.isEmpty())
            text += QStringLiteral("  (") + link.label + QLatin1Char(')');
        auto *rowWidget = new QWidget;
        auto *row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(16, 0, 8, 0);
        auto *label = new QLabel(QStringLiteral("\u2192   ") + text);
        label->setObjectName(QStringLiteral("link-%1").arg(i));
        row->addWidget(label, 1);
        auto *remove = iconButton(QStringLiteral("\u2715"), QStringLiteral("deleteLink-%1").arg(i),
            m_l10n.delete_());
        connect(remove, &QToolButton::clicked, this, [this, i] {
            m_draft.removeLink(i);
            rebuild();
        });
        row->addWidget(remove);
        m_lists->addWidget(rowWidget);
    }
    m_lists->addStretch();
}

QCoro::Task<> MermaidBuilderScreen::editBlock(qint64 id)
{
    // The screen or the dialog may be destroyed while the dialog is open, so both are watched and
    // checked after the await.
    QPointer<MermaidBuilderScreen> self = this;
    QPointer<QDialog> dialog
        = makeDialog(this, QStringLiteral("blockLabelDialog"), m_l10n.diagBlockLabel());
    auto *field = new QLineEdit(m_draft.labelOf(id), dialog);
    field->setObjectName(QStringLiteral("blockLabelField"));
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    layout->addWidget(field);
    layout->addLayout(dialogButtons(dialog, m_l10n));
    dialog->open();
    field->setFocus();
    field->selectAll();

    const int result = co_await dialogFinished(dialog);
    if (!self || !dialog)
        co_return;
    // Read before the dialog is scheduled for deletion, since the field is its child; a label that
    // trims to empty or a cancelled dialog changes nothing.
    const QString text = field->text().trimmed();
    dialog->deleteLater();
    if (result != QDialog::Accepted || text.isEmpty())
        co_return;
    m_draft.relabelBlock(id, text);
    rebuild();
}

QCoro::Task<> MermaidBuilderScreen::addLink()
{
    // A link needs two blocks, so with fewer no dialog opens at all.
    if (m_draft.blocks().size() < 2)
        co_return;
    QPointer<MermaidBuilderScreen> self = this;
    QPointer<QDialog> dialog
        = makeDialog(this, QStringLiteral("addLinkDialog"), m_l10n.diagAddLink());
    auto *form = new QFormLayout;
    auto *from = blockChoice(m_draft, 0, QStringLiteral("fromChoice"));
    // Presets 0 and 1 make the default link go from the first block to the second; the user may
    // still pick the same block for both.
    auto *to = blockChoice(m_draft, 1, QStringLiteral("toChoice"));
    auto *label = new QLineEdit;
    label->setObjectName(QStringLiteral("linkLabelField"));
    label->setPlaceholderText(m_l10n.diagLabel());
    form->addRow(m_l10n.diagFrom() + QStringLiteral(": "), from);
    form->addRow(m_l10n.diagTo() + QStringLiteral(": "), to);
    form->addRow(m_l10n.diagLabel(), label);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    layout->addLayout(form);
    layout->addLayout(dialogButtons(dialog, m_l10n));
    dialog->open();

    const int result = co_await dialogFinished(dialog);
    if (!self || !dialog)
        co_return;
    // The choices and the field belong to the dialog once its layout takes them, so their values
    // are read before deleteLater; the label is used untrimmed.
    const qint64 fromId = from->currentData().toLongLong();
    const qint64 toId = to->currentData().toLongLong();
    const QString text = label->text();
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return;
    m_draft.addLink(fromId, toId, text);
    rebuild();
}

} // namespace Folivra::Ui
