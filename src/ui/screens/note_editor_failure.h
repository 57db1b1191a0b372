#pragma once

#include "core/error.h"
#include "data/models.h"
#include "ui/widgets/snack_bar.h"

#include <QWidget>

#include <exception>

namespace Folivra::Ui {

// Runs one step of the note editor's work (a user's action, loading, resolving a conflict). A
// failure leaves the screen as it was and shows its text, except the two the editor answers with
// a question of its own: a note in the trash (offerRestore) and a file changed on disk
// (resolveChange). Returns whether the step ran through.
template <typename F>
bool showingFailure(QWidget *screen, F &&step)
{
    try {
        step();
        return true;
    } catch (const Core::NoteInTrash &) {
        return false;
    } catch (const Core::NoteChangedOnDisk &) {
        return false;
    } catch (const std::exception &e) {
        showMessage(screen, Core::errorText(e));
        return false;
    }
}

} // namespace Folivra::Ui
