#pragma once

#include "theme/color_scheme.h"

#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace Folivra::Ui {

// The one view for a diagram source inside a note: the flowchart when the text parses, the raw
// text when it is not a diagram. Lines of a diagram that the flowchart cannot draw (other
// arrows, subgraphs, styles) are listed under it, marked with a warning sign, rather than
// vanishing.
//
// The source is examined once, when the view is first shown. If it did not parse then, the view
// shows the raw text; if it parsed then but a later source no longer does (a text being
// edited), the view shows a small progress indicator rather than flashing the raw text. A host
// that wants the raw-text fallback to follow edits makes a new view when the text changes.
class MermaidView : public QWidget
{
    Q_OBJECT

public:
    enum class Shown { Diagram, RawText, Progress };

    MermaidView(QString source, const Core::ColorScheme &scheme, QWidget *parent = nullptr);

    void setSource(const QString &source);
    void setColorScheme(const Core::ColorScheme &scheme);

    const QString &source() const { return m_source; }
    bool isExamined() const { return m_examined; }
    bool hasFailed() const { return m_failed; }
    Shown shown() const { return m_shown; }
    QWidget *content() const { return m_content; }
    // The list of lines left out of the diagram; null when none was.
    QLabel *hint() const { return m_hint; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    QWidget *rawText() const;
    QWidget *progress() const;
    QWidget *withHint(QWidget *chart, const QStringList &lines);

    QString m_source;
    Core::ColorScheme m_scheme;
    bool m_examined = false;
    bool m_failed = false;
    Shown m_shown = Shown::Progress;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr; // owned by this view
    QLabel *m_hint = nullptr; // inside m_content
};

} // namespace Folivra::Ui
