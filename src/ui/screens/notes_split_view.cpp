/*
 * Lays out the wide view: a fixed-width left column with the notes list screen from the factories
 * above a section bar, a vertical divider, and a Navigator pane on the right whose root screen is
 * replaced whenever the section or the selected note changes. The section, the selected note id, a
 * reload token and a reveal request are kept here, and after every change a fresh NotesListInputs
 * is built and handed to the list's update. The list opens notes through select, the editor
 * reports closing and changes through clearPane and noteChanged, and a history pick goes through
 * selectFromHistory. m_closing keeps the editor's callbacks from touching the view while it is
 * destroyed.
 */
#include "ui/screens/notes_split_view.h"

#include "l10n/app_l10n.h"
#include "ui/theme.h"
#include "ui/widgets/line_icons.h"
#include "ui/widgets/navigation_bar.h"
#include "ui/widgets/navigator.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Folivra::Ui {

namespace {

// Used twice: a horizontal line between the list and the section bar, and a vertical one between
// the two columns.
QFrame *divider(QFrame::Shape shape, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// The right pane with no note open.
class EmptyPane : public Screen
{
public:
    EmptyPane(const Core::AppL10n &l10n, QWidget *parent)
        : Screen(parent)
        , m_icon(new QLabel(this))
    {
        setObjectName(QStringLiteral("emptyPane"));
        setAutoFillBackground(true);
        auto *column = new QVBoxLayout(this);
        column->addStretch();
        column->addWidget(m_icon, 0, Qt::AlignHCenter);
        column->addSpacing(12);
        auto *text = new QLabel(l10n.pickNote(), this);
        // The palette's placeholder colour is the on-surface-variant role.
        text->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(text, 0, Qt::AlignHCenter);
        column->addStretch();
        paintIcon();
    }

protected:
    // Only a palette change repaints the icon; every event still reaches Screen first.
    void changeEvent(QEvent *event) override
    {
        Screen::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            paintIcon();
    }

private:
    // The pixmap is drawn at 48 in the current theme's on-surface-variant colour and this widget's
    // pixel ratio, so it must be redrawn when the palette changes rather than once.
    void paintIcon()
    {
        m_icon->setPixmap(lineIconPixmap(LineIcon::Document, Theme::current().onSurfaceVariant,
                                         48, devicePixelRatioF()));
    }

    QLabel *m_icon;
};

} // namespace

// Notes is always bar index 0; history and profile are appended only when the factories offer
// them, so m_sections lists the sections in the same order as destinations and maps a bar index to
// its section.
NotesSplitView::NotesSplitView(ScreenFactories factories, const Core::AppL10n &l10n,
                               QWidget *parent, std::optional<QString> startFolderId)
    : Screen(parent)
    , m_factories(std::move(factories))
    , m_l10n(l10n)
{
    setObjectName(QStringLiteral("notesSplitView"));
    QList<NavigationBar::Destination> destinations{
        {LineIcon::Notes, LineIcon::Notes, l10n.tabNotes()}};
    m_sections = {Section::notes};
    if (m_factories.hasHistory()) {
        destinations.append({LineIcon::History, LineIcon::History, l10n.tabHistory()});
        m_sections.append(Section::history);
    }
    if (m_factories.hasProfile()) {
        destinations.append({LineIcon::Person, LineIcon::Person, l10n.tabProfile()});
        m_sections.append(Section::profile);
    }

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *left = new QWidget(this);
    left->setObjectName(QStringLiteral("splitLeftColumn"));
    left->setFixedWidth(kLeftWidth);
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(0);
    // Only these first inputs carry the start folder; listInputs never sets startFolderId, so
    // later updates leave the list's folder alone.
    NotesListInputs first = listInputs();
    first.startFolderId = std::move(startFolderId);
    m_list = m_factories.notesList(first);
    m_list.screen->setParent(left);
    leftColumn->addWidget(m_list.screen, 1);
    leftColumn->addWidget(divider(QFrame::HLine, left));
    m_sectionBar = new NavigationBar(destinations, kSectionBarHeight, left);
    leftColumn->addWidget(m_sectionBar);
    row->addWidget(left);

    row->addWidget(divider(QFrame::VLine, this));
    m_pane = new Navigator(this);
    m_pane->setObjectName(QStringLiteral("splitPane"));
    row->addWidget(m_pane, 1);

    // An index outside m_sections falls back to the notes section.
    connect(m_sectionBar, &NavigationBar::destinationChosen, this,
            [this](int index) { setSection(m_sections.value(index, Section::notes)); });
    // With no note selected yet this puts the empty pane in place and marks the notes entry on the
    // bar.
    rebuildPane();
}

// The flag is set before the pane is deleted, so an editor that saves and reports closing or a
// change on its way out finds clearPane and noteChanged returning at once instead of rebuilding a
// pane mid-destruction.
NotesSplitView::~NotesSplitView()
{
    m_closing = true;
    delete m_pane;
}

void NotesSplitView::aboutToLeave()
{
    if (auto *top = m_pane->top())
        top->aboutToLeave();
}

// The pane is rebuilt only when the section or the note differs, so opening the note already shown
// keeps its editor; the list is updated either way. Selecting from history or profile switches
// back to notes.
void NotesSplitView::select(const Core::Note &note)
{
    const bool changed = m_section != Section::notes || m_selectedNoteId != note.id;
    m_section = Section::notes;
    m_selectedNoteId = note.id;
    if (changed)
        rebuildPane();
    updateList();
}

// Each pick takes a new sequence number, so picking the same note twice still gives a pair
// different from the last one and the list reveals it again.
void NotesSplitView::selectFromHistory(const Core::Note &note)
{
    m_revealRequest = RevealRequest{note.id, ++m_revealSequence};
    select(note);
}

// Bumping the token makes the list reload, so a note closed after editing shows its new state; the
// pane is rebuilt to the empty pane only while the notes section is showing.
void NotesSplitView::clearPane()
{
    if (m_closing)
        return;
    m_selectedNoteId.reset();
    ++m_reloadToken;
    if (m_section == Section::notes)
        rebuildPane();
    updateList();
}

// A change only needs the list reloaded; the editor stays in the pane.
void NotesSplitView::noteChanged()
{
    if (m_closing)
        return;
    ++m_reloadToken;
    updateList();
}

void NotesSplitView::setSection(Section section)
{
    if (section == m_section)
        return;
    m_section = section;
    rebuildPane();
    updateList();
}

std::optional<QString> NotesSplitView::listFolderId() const
{
    return m_list.folderId ? m_list.folderId() : std::nullopt;
}

// The release callback answers true only for the note open in the notes section, and clears the
// pane first so its editor closes and saves before the list renames or trashes the note. The
// selected id is passed only in the notes section, so nothing is highlighted while history or
// profile is shown.
NotesListInputs NotesSplitView::listInputs()
{
    NotesListInputs in;
    in.onOpenNote = [this](const Core::Note &note) { select(note); };
    in.releaseNote = [this](const QString &noteId) {
        if (m_section != Section::notes || m_selectedNoteId != noteId)
            return false;
        clearPane();
        return true;
    };
    if (m_section == Section::notes)
        in.selectedNoteId = m_selectedNoteId;
    in.reloadToken = m_reloadToken;
    in.revealRequest = m_revealRequest;
    return in;
}

void NotesSplitView::updateList()
{
    m_list.update(listInputs());
}

void NotesSplitView::rebuildPane()
{
    m_sectionBar->setCurrentIndex(int(m_sections.indexOf(m_section)));
    Screen *root = nullptr;
    switch (m_section) {
    case Section::profile:
        root = m_factories.profile();
        break;
    case Section::history:
        root = m_factories.history([this](const Core::Note &note) { selectFromHistory(note); });
        break;
    case Section::notes:
        if (m_selectedNoteId) {
            NoteEditorInputs in;
            in.noteId = *m_selectedNoteId;
            // The editor's close empties the pane and its changes reload the list, both through
            // this view's state.
            in.onClosed = [this] { clearPane(); };
            in.onChanged = [this] { noteChanged(); };
            root = m_factories.noteEditor(in);
        } else {
            // Made without a parent and handed to the pane through setRoot like the factories'
            // screens.
            root = new EmptyPane(m_l10n, nullptr);
        }
        break;
    }
    m_pane->setRoot(root);
}

} // namespace Folivra::Ui
