#pragma once

#include <QFrame>
#include <QList>

class QTextEdit;
class QToolButton;

namespace Folivra::Core {
class AppL10n;
}

namespace Folivra::Ui {

// The bar that floats over a text selection in the rich-text editor. Its actions, in order:
// paragraph, headings 1–3, bold, italic, underline, strikethrough, inline code, quote,
// bulleted list, numbered list, link. Each acts on the editor's selection as one change.
class WysiwygToolbar : public QFrame
{
    Q_OBJECT

public:
    enum class Action {
        Paragraph, Heading1, Heading2, Heading3, Bold, Italic, Underline, Strike, Code, Quote,
        Bullets, Numbers, Link
    };

    WysiwygToolbar(QTextEdit &editor, const Core::AppL10n &l10n, QWidget *parent = nullptr);

    // The buttons in the order they are shown.
    const QList<QToolButton *> &buttons() const { return m_buttons; }
    QToolButton *button(Action action) const { return m_buttons.value(int(action)); }

    // Applies an action to the editor's selection. The link asks for its address first.
    void apply(Action action);
    // Shows the bar just above the selection while there is one, hides it otherwise.
    void follow();

signals:
    // The link action wants an address for the selection.
    void linkRequested();

private:
    void toggleCharFormat(Action action);
    void setBlockKind(int headingLevel);
    void toggleQuote();
    void toggleList(bool numbered);

    QTextEdit &m_editor;
    QList<QToolButton *> m_buttons;
};

} // namespace Folivra::Ui
