#pragma once

#include "platform/browser.h"

#include <QList>
#include <QUrl>

#include <functional>

namespace Folivra::Test {

// Records every address it is asked to open; a test can act as the user through onOpen.
class RecordingBrowser final : public Core::Browser
{
public:
    bool openUrl(const QUrl &url) override
    {
        m_opened.append(url);
        if (onOpen)
            onOpen(url);
        return m_canOpen;
    }

    const QList<QUrl> &opened() const { return m_opened; }
    // As when no browser is installed.
    void setCanOpen(bool canOpen) { m_canOpen = canOpen; }

    std::function<void(const QUrl &)> onOpen;

private:
    QList<QUrl> m_opened;
    bool m_canOpen = true;
};

} // namespace Folivra::Test
