// The note editor and the file on disk: loading and saving, large notes and other encodings in
// the plain-text view, a file that another writer changed, and the conflict a save finds.

#include "ui/screens/note_editor_screen.h"
#include "ui/screens/note_editor_failure.h"

#include "core/error.h"
#include "core/log.h"
#include "l10n/app_l10n.h"
#include "state/app_state.h"
#include "state/library_actions.h"
#include "state/library_listing.h"
#include "ui/widgets/conflict_dialog.h"
#include "ui/widgets/markdown_source_editor.h"
#include "ui/widgets/note_markdown.h"
#include "ui/widgets/note_editor_title_bar.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/wysiwyg_note_editor.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace Folivra::Ui {

namespace {
// The plain view breaks longer lines for showing only (it is read-only): a line of millions of
// characters would be laid out in one piece.
constexpr qsizetype kShownLineChars = 2'000;
// How much the plain view takes in at a time, and for how long it may hold the event loop.
constexpr qsizetype kFillStepChars = 8 * 1024;
constexpr qint64 kFillSliceMs = 8;

// The length of the longest paragraph, counted no further than `stop`.
qsizetype longestParagraph(QStringView text, qsizetype stop)
{
    qsizetype longest = 0;
    qsizetype start = 0;
    while (start <= text.size() && longest <= stop) {
        // Looks no further than one paragraph over the limit could reach.
        const qsizetype found = text.mid(start, stop + 1).indexOf(u'\n');
        const qsizetype end = found >= 0 ? start + found : std::min(text.size(), start + stop + 1);
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    return longest;
}

QString withCrlf(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

QString megabytes(qsizetype chars)
{
    return QString::number(double(chars) / (1024 * 1024), 'f', 1);
}
} // namespace

void NoteEditorScreen::load()
{
    std::optional<Core::Note> note;
    if (!showingFailure(this, [&] { note = m_listing.note(m_noteId); }))
        return;
    if (!note) {
        close();
        return;
    }
    // A large file is read on a worker thread while the screen shows it loading.
    if (QFileInfo(note->filePath).size() > kReadAsideBytes) {
        readAside(*note);
        return;
    }
    Core::DecodedText read;
    bool readable = true;
    try {
        read = m_listing.readAnyBody(*note);
    } catch (const Core::Error &e) {
        readable = false;
        // An unreadable file shows empty.
        Core::Log::line(QStringLiteral("[editor] %1").arg(e.text()));
    }
    present(*note, read, readable);
}

QCoro::Task<> NoteEditorScreen::readAside(Core::Note note)
{
    QPointer<NoteEditorScreen> self(this);
    Core::DecodedText read;
    bool readable = true;
    try {
        read = co_await Core::LibraryListing::readAnyBodyInBackground(note);
    } catch (const Core::Error &e) {
        readable = false;
        Core::Log::line(QStringLiteral("[editor] %1").arg(e.text()));
    }
    if (self)
        present(note, read, readable);
}

void NoteEditorScreen::present(const Core::Note &note, const Core::DecodedText &read, bool readable)
{
    m_note = note;
    m_wysiwygEditing = m_settings.openInEdit();
    takeText(read);
    // An empty note has nothing to preview: it opens where typing goes, with the cursor in it.
    const bool startWriting = readable && read.text.isEmpty() && !note.locked
        && m_plainReason == PlainReason::none;
    if (startWriting)
        m_preview = false;
    refresh();
    if (startWriting) {
        m_focusTaken = true;
        m_source->setFocus(Qt::OtherFocusReason);
    }

    showingFailure(this, [&] { m_actions.recordOpened(note); });
    fetchAttachments(note);
    Q_EMIT loaded();
}

void NoteEditorScreen::save()
{
    // A note shown only in the plain view has nothing typed to write.
    if (!m_note || m_note->locked || !m_sourceLoaded)
        return;
    // In rich text the document is the truth until it is written back; untouched, it has
    // nothing to say.
    if (m_preview && m_doc.document()) {
        if (!m_doc.changed())
            return;
        documentStep();
    }
    // The field's modified flag is cleared whenever the text was last read or written, so an
    // untouched long note is not compared character by character.
    if (!m_source->document()->isModified())
        return;
    const QString text = m_source->sourceText();
    if (text != m_lastSaved) {
        const QString written = m_crlfFile ? withCrlf(text) : text;
        try {
            m_note = m_actions.saveNote(*m_note, written, m_diskText);
        } catch (const Core::NoteInTrash &e) {
            // Nothing was written; the text stays here, unsaved, until the user decides.
            m_note = e.note();
            if (!m_leaving)
                offerRestore();
            throw;
        } catch (const Core::NoteChangedOnDisk &e) {
            // Nothing was written. Leaving, the typed text is written and the other one kept
            // in the history; otherwise the user chooses.
            m_note = e.note();
            if (!m_leaving || !e.diskText()) {
                if (!m_leaving)
                    resolveChange(e.diskText());
                throw;
            }
            m_actions.keepVersion(*m_note, *e.diskText());
            m_note = m_actions.saveNote(*m_note, written);
        } catch (const Core::Error &e) {
            // The technical text (a path and a system error) goes to the log; the user reads
            // that the text was not saved and is still here.
            Core::Log::line(QStringLiteral("[editor] save failed: %1").arg(e.text()));
            if (m_leaving)
                throw;
            throw Core::Error(m_l10n.noteNotSaved());
        }
        m_diskText = written;
        m_lastSaved = text;
        // Only the title follows the text; the body stays as it is.
        refreshTitle();
        if (m_onChanged)
            m_onChanged();
    }
    m_source->document()->setModified(false);
}

QWidget *NoteEditorScreen::makePlainPage()
{
    auto *page = new QWidget(m_body);
    page->setObjectName(QStringLiteral("plainPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *notice = new QFrame(page);
    notice->setObjectName(QStringLiteral("plainNotice"));
    notice->setAutoFillBackground(true);
    notice->setBackgroundRole(QPalette::AlternateBase);
    auto *row = new QHBoxLayout(notice);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    m_noticeText = new QLabel(notice);
    m_noticeText->setObjectName(QStringLiteral("plainNoticeText"));
    m_noticeText->setWordWrap(true);
    row->addWidget(m_noticeText, 1);
    m_noticeButton = new QPushButton(notice);
    m_noticeButton->setObjectName(QStringLiteral("plainNoticeButton"));
    connect(m_noticeButton, &QPushButton::clicked, this, &NoteEditorScreen::onNoticeButton);
    row->addWidget(m_noticeButton, 0, Qt::AlignVCenter);
    column->addWidget(notice);

    m_plainView = new QPlainTextEdit(page);
    m_plainView->setObjectName(QStringLiteral("plainView"));
    m_plainView->setReadOnly(true);
    m_plainView->setUndoRedoEnabled(false);
    m_plainView->setFrameShape(QFrame::NoFrame);
    QFont font = m_plainView->font();
    font.setPixelSize(MarkdownSourceEditor::kFontPixelSize);
    m_plainView->setFont(font);
    column->addWidget(m_plainView, 1);
    return page;
}

void NoteEditorScreen::takeText(const Core::DecodedText &read)
{
    m_diskText = read.text;
    m_encoding = read.encoding;
    m_previewStale = true;
    if (read.encoding != Core::TextEncoding::utf8)
        m_plainReason = PlainReason::otherEncoding;
    else if (read.text.size() > kLargeNoteChars
             || longestParagraph(read.text, kLargeParagraphChars) > kLargeParagraphChars)
        m_plainReason = PlainReason::large;
    else
        m_plainReason = PlainReason::none;

    if (m_plainReason == PlainReason::none) {
        m_sourceLoaded = true;
        m_crlfFile = read.text.contains(QLatin1String("\r\n"));
        m_source->setSourceText(read.text);
        // What the field holds, so that its own line breaks do not count as a change.
        m_lastSaved = m_source->sourceText();
        m_source->document()->setModified(false);
        installDocument();
        return;
    }

    // Nothing of the text goes into the source editor or a rich layout.
    m_sourceLoaded = false;
    m_preview = true;
    m_source->setSourceText(QString());
    m_lastSaved.clear();
    m_source->document()->setModified(false);
    delete m_wysiwyg;
    m_wysiwyg = nullptr;
    m_doc.release();
    if (m_plainReason == PlainReason::large) {
        m_noticeText->setText(m_l10n.largeNoteNotice(megabytes(read.text.size())));
        m_noticeButton->setText(m_l10n.largeNoteEdit());
        m_noticeButton->setVisible(
            longestParagraph(read.text, kEditableParagraphChars) <= kEditableParagraphChars);
    } else {
        m_noticeText->setText(m_l10n.foreignNoteNotice(Core::encodingName(read.encoding)));
        m_noticeButton->setText(m_l10n.convertToUtf8());
        m_noticeButton->setVisible(true);
    }
    showPlainText(read.text);
}

void NoteEditorScreen::showPlainText(const QString &text)
{
    ++m_plainGeneration;
    m_plainView->clear();
    m_plainSource = text;
    m_plainPos = 0;
    m_plainColumn = 0;
    fillPlainView(m_plainGeneration);
}

void NoteEditorScreen::fillPlainView(int generation)
{
    if (generation != m_plainGeneration || plainViewFilled())
        return;
    QElapsedTimer slice;
    slice.start();
    QTextCursor cursor(m_plainView->document());
    cursor.movePosition(QTextCursor::End);
    while (!plainViewFilled() && slice.elapsed() < kFillSliceMs) {
        const QStringView window = QStringView(m_plainSource).mid(m_plainPos, kFillStepChars);
        QString piece;
        piece.reserve(window.size() + window.size() / kShownLineChars + 1);
        qsizetype i = 0;
        while (i < window.size()) {
            const QStringView rest = window.mid(i, kShownLineChars - m_plainColumn);
            const qsizetype newline = rest.indexOf(u'\n');
            if (newline >= 0) {
                piece += rest.first(newline + 1);
                i += newline + 1;
                m_plainColumn = 0;
                continue;
            }
            piece += rest;
            i += rest.size();
            m_plainColumn += rest.size();
            if (m_plainColumn >= kShownLineChars) {
                piece += QLatin1Char('\n');
                m_plainColumn = 0;
            }
        }
        m_plainPos += window.size();
        cursor.insertText(piece);
    }
    if (plainViewFilled()) {
        m_plainView->moveCursor(QTextCursor::Start);
        return;
    }
    QTimer::singleShot(0, this, [this, generation] { fillPlainView(generation); });
}

void NoteEditorScreen::onNoticeButton()
{
    if (m_plainReason == PlainReason::large)
        openLargeSource();
    else if (m_plainReason == PlainReason::otherEncoding)
        convertEncoding();
}

void NoteEditorScreen::openLargeSource()
{
    if (!m_note || m_plainReason != PlainReason::large || m_noticeButton->isHidden())
        return;
    if (!m_sourceLoaded) {
        m_sourceLoaded = true;
        m_crlfFile = m_diskText.contains(QLatin1String("\r\n"));
        m_source->setSourceText(m_diskText);
        m_lastSaved = m_source->sourceText();
        m_source->document()->setModified(false);
    }
    m_preview = false;
    refresh();
    if (canEdit())
        m_source->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> NoteEditorScreen::convertEncoding()
{
    if (!m_note || m_plainReason != PlainReason::otherEncoding)
        co_return;
    QPointer<NoteEditorScreen> self(this);
    Core::LibraryActions &actions = m_actions;
    const Core::AppL10n &l10n = m_l10n;
    try {
        const Core::Note converted = co_await actions.convertToUtf8(*m_note, m_encoding);
        if (!self)
            co_return;
        reloadFromDisk(converted);
        showMessage(this, l10n.convertedToUtf8());
        if (m_onChanged)
            m_onChanged();
    } catch (const std::exception &e) {
        Core::Log::line(QStringLiteral("[editor] conversion failed: %1").arg(Core::errorText(e)));
        if (self)
            showMessage(this, Core::errorText(e));
    }
}

void NoteEditorScreen::onChangedOnDisk(const Core::Note &note)
{
    if (!m_note || note.id != m_note->id || note.deletedAt || m_resolvingChange)
        return;
    // Typed text stays; the next save finds the change and asks.
    if (hasUnsavedEdits())
        return;
    reloadFromDisk(note);
}

bool NoteEditorScreen::hasUnsavedEdits() const
{
    if (!m_sourceLoaded)
        return false;
    if (m_source->document()->isModified() && m_source->sourceText() != m_lastSaved)
        return true;
    // The document's flag stays set once the user wrote in it; what counts is whether its
    // text differs from what was last written.
    return m_preview && m_doc.document() && m_doc.changed()
        && m_doc.markdown(noteFolder()).trimmed() != m_source->sourceText().trimmed();
}

void NoteEditorScreen::reloadFromDisk(const Core::Note &note)
{
    Core::DecodedText read;
    try {
        read = m_listing.readAnyBody(note);
    } catch (const Core::Error &e) {
        Core::Log::line(QStringLiteral("[editor] %1").arg(e.text()));
        return;
    }
    m_note = note;
    if (read.encoding == m_encoding && read.text == m_diskText) {
        refreshTitle();
        return;
    }
    // The place the user was at, kept as near as the new text allows.
    const TextSelection selection = m_source->selection();
    const int scroll = m_source->verticalScrollBar()->value();
    const int previewScroll = m_previewView ? m_previewView->verticalScrollBar()->value() : 0;
    const PlainReason before = m_plainReason;
    takeText(read);
    refresh();
    if (m_plainReason == PlainReason::none && before == PlainReason::none) {
        if (selection.isValid())
            m_source->setSelection({selection.extent, selection.extent});
        m_source->verticalScrollBar()->setValue(scroll);
        if (m_previewView)
            m_previewView->verticalScrollBar()->setValue(previewScroll);
    }
}

QCoro::Task<> NoteEditorScreen::resolveChange(std::optional<QString> diskText)
{
    if (m_resolvingChange || !m_note)
        co_return;
    QPointer<NoteEditorScreen> self(this);
    Core::LibraryActions &actions = m_actions;
    const Core::Note note = *m_note;
    const QString mine = m_source->sourceText();
    if (!diskText) {
        // The file is in another encoding now and cannot take the text: the typed text goes to
        // the history, and the screen shows the file with its offer to convert.
        showingFailure(this, [&] { actions.keepVersion(note, mine); });
        reloadFromDisk(note);
        co_return;
    }
    m_resolvingChange = true;
    Conflict conflict;
    conflict.path = QFileInfo(note.filePath).fileName();
    conflict.localMs = QDateTime::currentMSecsSinceEpoch();
    conflict.remoteMs = QFileInfo(note.filePath).lastModified().toMSecsSinceEpoch();
    conflict.localText = mine;
    conflict.remoteText = diskText;
    const Core::ConflictChoice choice = co_await askConflict(this, m_l10n, conflict);
    if (!self)
        co_return;
    m_resolvingChange = false;
    if (!m_note || m_note->id != note.id)
        co_return;
    if (choice == Core::ConflictChoice::useLocal) {
        // The other text goes to the history first; the save then writes over exactly the text
        // it was shown (a newer one asks again).
        const bool kept = showingFailure(this, [&] { actions.keepVersion(*m_note, *diskText); });
        if (!kept)
            co_return;
        m_diskText = *diskText;
        m_source->document()->setModified(true);
        showingFailure(this, [this] { save(); });
        co_return;
    }
    // The typed text goes to the history, the other one shows; the history keeps both.
    const bool kept = showingFailure(this, [&] {
        actions.keepVersion(*m_note, mine);
        actions.keepVersion(*m_note, *diskText);
    });
    if (!kept)
        co_return;
    m_source->document()->setModified(false);
    m_lastSaved = m_source->sourceText();
    std::optional<Core::Note> now;
    showingFailure(this, [&] { now = m_listing.note(note.id); });
    reloadFromDisk(now.value_or(*m_note));
}

void NoteEditorScreen::saveOnLeaving()
{
    const QScopedValueRollback<bool> leaving(m_leaving, true);
    try {
        save();
    } catch (const std::exception &e) {
        // Nobody is left to ask: the text goes where it cannot be lost.
        Core::Log::line(QStringLiteral("[editor] save on leaving failed: %1")
                            .arg(Core::errorText(e)));
        if (m_note && m_sourceLoaded) {
            try {
                m_actions.keepVersion(*m_note, m_source->sourceText());
            } catch (const std::exception &kept) {
                Core::Log::line(QStringLiteral("[editor] text not kept: %1")
                                    .arg(Core::errorText(kept)));
            }
        }
    }
}

} // namespace Folivra::Ui
