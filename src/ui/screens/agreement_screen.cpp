#include "ui/screens/agreement_screen.h"

#include "l10n/app_l10n.h"
#include "state/app_state.h"
#include "ui/widgets/circular_progress.h"
#include "ui/widgets/title_bar.h"

#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace Folivra::Ui {

namespace {

// The rendered, read-only document. A plain Markdown browser for now; the note preview can
// take its place without the screen changing.
QWidget *makeMarkdownView(const QString &markdown, QWidget *parent)
{
    auto *view = new QTextBrowser(parent);
    view->setObjectName(QStringLiteral("agreementText"));
    view->setFrameShape(QFrame::NoFrame);
    view->setOpenLinks(false);
    view->document()->setDocumentMargin(16);
    view->setMarkdown(markdown);
    return view;
}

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
    bar->addWidget(m_continue);
    column->addLayout(bar);

    connect(m_accept, &QCheckBox::toggled, m_continue, &QPushButton::setEnabled);
    connect(m_continue, &QPushButton::clicked, this, [this] {
        if (m_accept->isChecked())
            m_state.acceptAgreement();
    });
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
    auto *view = makeMarkdownView(*m_text, this);
    m_body->addWidget(view);
    m_body->setCurrentWidget(view);
}

} // namespace Folivra::Ui
