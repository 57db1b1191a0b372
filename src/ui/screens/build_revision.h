#pragma once

#include <QString>

#include <optional>

namespace Folivra::Ui {

// The commit the program was built from (40 hexadecimal characters), fixed when the build was
// configured; absent when it was configured outside a git checkout.
std::optional<QString> buildRevision();

// "{version}+{build} (prod, {first 9 characters of the revision})"; without a revision the
// parenthesis says that the build does not know its commit.
QString versionLine(const QString &version, const QString &buildNumber,
    const std::optional<QString> &revision);

} // namespace Folivra::Ui
