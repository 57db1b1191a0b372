#pragma once

class QUrl;

namespace Folivra::Core {

// Opens web addresses in the user's external browser. The sign-in flows go through this so tests
// can play the browser themselves.
class Browser
{
public:
    virtual ~Browser() = default;

    // False when no application could be asked to open the address.
    virtual bool openUrl(const QUrl &url) = 0;
};

// The system's default browser.
class DesktopBrowser final : public Browser
{
public:
    bool openUrl(const QUrl &url) override;
};

} // namespace Folivra::Core
