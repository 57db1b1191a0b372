#include "ui/screens/agreement_screen.h"

#include "l10n/app_l10n.h"
#include "state/app_state.h"
#include "ui/theme.h"
#include "ui/widgets/circular_progress.h"
#include "ui/widgets/note_markdown.h"
#include "ui/widgets/title_bar.h"

#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace Folivra::Ui {

namespace {

// Ticking the box by its text as well as by the box itself.
class ToggleOnClick : public QObject
{
public:
    ToggleOnClick(QCheckBox *box, QObject *parent)
        : QObject(parent)
        , m_box(box)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease)
            m_box->toggle();
        return QObject::eventFilter(watched, event);
    }

private:
    QCheckBox *m_box;
};

} // namespace

AgreementScreen::AgreementScreen(Core::AppState &state, const Core::AppL10n &l10n,
                                 QString assetDir, QWidget *parent)
    : Screen(parent)
    , m_state(state)
    , m_l10n(l10n)
    , m_assetDir(std::move(assetDir))
    , m_body(new QStackedLayout)
    , m_accept(new QCheckBox(this))
    , m_continue(new QPushButton(l10n.agreementContinue(), this))
{
    setObjectName(QStringLiteral("agreementScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TitleBar(l10n.agreementTitle(), this));

    auto *loading = new QWidget(this);
    auto *centre = new QVBoxLayout(loading);
    centre->addWidget(new CircularProgress(36, 4, loading), 0, Qt::AlignCenter);
    m_body->addWidget(loading);
    column->addLayout(m_body, 1);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 12, 16, 12);
    bar->setSpacing(8);
    m_accept->setObjectName(QStringLiteral("agreementAccept"));
    bar->addWidget(m_accept);
    auto *acceptText = new QLabel(l10n.agreementAccept(), this);
    acceptText->setWordWrap(true);
    acceptText->installEventFilter(new ToggleOnClick(m_accept, acceptText));
    bar->addWidget(acceptText, 1);
    m_continue->setObjectName(QStringLiteral("filledButton"));
    m_continue->setEnabled(false);
    // Enter presses it when it has the focus, as Space does (outside a dialog a button only
    // takes Enter when told to).
    m_continue->setAutoDefault(true);
    bar->addWidget(m_continue);
    column->addLayout(bar);

    connect(m_accept, &QCheckBox::toggled, m_continue, &QPushButton::setEnabled);
    connect(m_continue, &QPushButton::clicked, this, [this] {
        if (m_accept->isChecked())
            m_state.acceptAgreement();
    });
}

void AgreementScreen::changeEvent(QEvent *event)
{
    Screen::changeEvent(event);
    // The theme changes the application palette after it has changed the scheme.
    if (event->type() == QEvent::PaletteChange && m_document)
        m_document->setColorScheme(Theme::current());
}

void AgreementScreen::showEvent(QShowEvent *event)
{
    Screen::showEvent(event);
    if (m_text || m_loadQueued)
        return;
    m_loadQueued = true;
    // After the first frame, so the window appears before the document is laid out.
    QTimer::singleShot(0, this, &AgreementScreen::load);
}

void AgreementScreen::load()
{
    const QString name = m_l10n.localeName() == QLatin1String("ru")
                             ? QStringLiteral("agreement_ru.md")
                             : QStringLiteral("agreement_en.md");
    QFile file(m_assetDir + QLatin1Char('/') + name);
    m_text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    // Rendered as a note is; the document has no attachments, so nothing is ever opened.
    m_document = new NoteMarkdown(*m_text, QString(), Theme::current(), m_opener, this);
    m_document->setObjectName(QStringLiteral("agreementText"));
    m_document->setFrameShape(QFrame::NoFrame);
    m_body->addWidget(m_document);
    m_body->setCurrentWidget(m_document);
}

} // namespace Folivra::Ui
