#pragma once

#include "cloud/cloud_storage.h"
#include "core/error.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <functional>

namespace Folivra::Test {

// The text of the Error the call raised, or "(no error)".
inline QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Core::Error &e) {
        return e.text();
    }
    return QStringLiteral("(no error)");
}

// Every cloud operation of a back end without a token raises CloudAuthRequired with this text.
inline void expectEveryOperationNeedsAuth(Core::CloudStorage &storage, const QString &text)
{
    const std::function<void()> calls[] = {
        [&] { wait(storage.ensureRootFolder()); },
        [&] { wait(storage.list("")); },
        [&] { wait(storage.readFile("a.md")); },
        [&] { wait(storage.writeFile("a/b.md", "x")); },
        [&] { wait(storage.deleteFile("a.md")); },
        [&] { wait(storage.lastModified("a.md")); },
        [&] { wait(storage.ensureDir("a")); },
    };
    for (const auto &call : calls) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const Core::CloudAuthRequired &e) {
            EXPECT_EQ(e.text(), text);
        }
    }
}

} // namespace Folivra::Test
