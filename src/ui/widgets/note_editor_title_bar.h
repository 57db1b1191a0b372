#pragma once

#include <QWidget>

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QToolButton;

namespace Folivra::Core {
class AppL10n;
}

namespace Folivra::Ui {

// The note editor's title bar: back (when the editor is a screen of its own), a lock mark and
// the title, then the mode toggle, a slot for more actions, the lock button and the overflow
// menu.
class NoteEditorTitleBar : public QWidget
{
    Q_OBJECT

public:
    NoteEditorTitleBar(const Core::AppL10n &l10n, bool withBack, QWidget *parent = nullptr);

    struct View
    {
        QString title;
        bool loaded = false;
        bool locked = false;
        bool preview = true;
    };
    void setView(const View &view);

    // Buttons placed between the mode toggle and the lock button go here.
    QHBoxLayout *actionSlot() const { return m_actionSlot; }
    // Entries added in front of this one come before duplicate, move and delete; end them with
    // a separator.
    QAction *firstNoteAction() const { return m_duplicate; }
    QMenu *menu() const { return m_menu; }

    static constexpr int kHeight = 56;

signals:
    void backClicked();
    void modeToggled();
    void lockToggled();
    void duplicateChosen();
    void moveChosen();
    void deleteChosen();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showTitle();

    const Core::AppL10n &m_l10n;
    View m_view;
    QLabel *m_lockMark;
    QLabel *m_title;
    QToolButton *m_mode;
    QHBoxLayout *m_actionSlot;
    QToolButton *m_lock;
    QToolButton *m_more;
    QMenu *m_menu;
    QAction *m_duplicate;
    QAction *m_move;
    QAction *m_delete;
};

} // namespace Folivra::Ui
