#pragma once

#include "ui/screens/notes_list_screen.h"
#include "ui/widgets/notes_list_model.h"

#include <QListView>
#include <QStringList>
#include <QTest>

#include <optional>

namespace Folivra::Test {

// The texts of the list's rows of one kind, top to bottom.
inline QStringList rowTexts(const Ui::NotesListScreen &screen, Ui::NotesListModel::Kind kind)
{
    QStringList texts;
    const Ui::NotesListModel &model = screen.model();
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.kindAt(row) == kind)
            texts << model.index(row).data().toString();
    }
    return texts;
}

// Clicks the first row showing the text (of that kind, when one is given); false when there is
// none.
inline bool clickRow(Ui::NotesListScreen &screen, const QString &text,
    std::optional<Ui::NotesListModel::Kind> kind = std::nullopt)
{
    auto *view = screen.findChild<QListView *>(QStringLiteral("notesList"));
    const Ui::NotesListModel &model = screen.model();
    for (int row = 0; row < model.rowCount(); ++row) {
        if ((!kind || model.kindAt(row) == *kind) && model.index(row).data().toString() == text) {
            view->scrollTo(model.index(row));
            QTest::mouseClick(
                view->viewport(), Qt::LeftButton, {}, view->visualRect(model.index(row)).center());
            return true;
        }
    }
    return false;
}

} // namespace Folivra::Test
