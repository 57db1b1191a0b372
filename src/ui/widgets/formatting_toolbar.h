#pragma once

#include <QScrollArea>
#include <QString>

namespace Folivra::Core {
class AppL10n;
}

namespace Folivra::Ui {

// The source editor's row of formatting buttons: small icon buttons, each with its text as
// tooltip, scrolling sideways when the screen is narrow. It only says what was asked; the
// screen edits the text.
class FormattingToolbar : public QScrollArea
{
    Q_OBJECT

public:
    explicit FormattingToolbar(const Core::AppL10n &l10n, QWidget *parent = nullptr);

    static constexpr int kHeight = 42;

signals:
    // Put open/close around the selection (or take them off).
    void wrapRequested(const QString &open, const QString &close);
    // Put the prefix in front of the selected lines (or take it off).
    void prefixRequested(const QString &prefix);
};

} // namespace Folivra::Ui
