#pragma once

#include <QString>

namespace Folivra::Core {

// The directories the program works in. The real ones come from the platform; tests build one
// from temporary folders so nothing ever touches the user's documents or settings.
struct Directories
{
    QString documents;
    QString temporary;
    QString appConfig;
    QString appSupport;

    static Directories system();
    // All four below one root, each in its own subfolder (created on demand by their users).
    static Directories under(const QString &root);
};

} // namespace Folivra::Core
