#pragma once

#include "core/error.h"
#include "core/log.h"

#include <QCoro/QCoroTask>

namespace Folivra::Core {

// Starts a task without waiting for it. Nobody is there to hear its failure, so it is logged
// here, at the boundary; the next run of the same work tries again.
template<typename T>
void detached(QCoro::Task<T> task)
{
    [](QCoro::Task<T> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            Log::line(QStringLiteral("[background] %1").arg(errorText(e)));
        }
    }(std::move(task));
}

} // namespace Folivra::Core
