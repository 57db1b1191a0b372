#pragma once

#include "platform/file_opener.h"
#include "platform/installer_launcher.h"
#include "platform/package_info.h"
#include "services/update_manager.h"
#include "services/update_service.h"
#include "services/whats_new.h"
#include "ui/widgets/screen.h"

#include <QCoro/QCoroTask>

#include <QPointer>

#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedLayout;
class QStackedWidget;
class QVBoxLayout;

namespace Folivra::Core {
class AppL10n;
class AppState;
class Browser;
} // namespace Folivra::Core

namespace Folivra::Ui {

// Checks the product site for a newer build, shows what it brings and installs it: the
// download with its progress, the checksum, and the hand-over to the system. The check starts
// when the screen opens; leaving the screen abandons whatever is in flight.
class UpdateScreen : public Screen
{
    Q_OBJECT

public:
    struct Deps
    {
        QString site; // the product site's base address
        Core::Browser *browser = nullptr; // opens the site's home page
        // The system's own when null.
        Core::FileOpener *opener = nullptr;
        Core::InstallerLauncher *launcher = nullptr;
        Core::PackageInfo package = Core::PackageInfo::running();
        QString tempDir; // the system's temporary folder when empty
    };

    // The running program's: the configured product site, the state's browser, the system's
    // opener and launcher.
    static Deps depsFor(const Core::AppState &state);

    UpdateScreen(const Core::AppL10n &l10n, Deps deps, QWidget *parent = nullptr);
    ~UpdateScreen() override;

    bool checking() const { return m_checking; }
    const std::optional<Core::UpdateInfo> &result() const { return m_result; }
    const std::optional<Core::WhatsNew> &whatsNew() const { return m_whatsNew; }
    Core::UpdateManager &manager() { return *m_manager; }

    // The widgets tests drive and read.
    QPushButton *installButton() const { return m_install; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *siteButton() const { return m_siteButton; }
    QProgressBar *downloadBar() const { return m_downloadBar; }
    QLabel *downloadText() const { return m_downloadText; }
    QLabel *errorText() const { return m_errorText; }
    QWidget *notesView() const { return m_notesView; }

    static constexpr int kNotesMaxWidth = 520;
    static constexpr int kNotesMaxHeight = 260;
    static constexpr int kBarWidth = 220;

    // Runs the check again (also what opening the screen does).
    void check();

private:
    static QCoro::Task<> runCheck(QPointer<UpdateScreen> screen);
    void install();
    void render();
    void renderOffer();
    QWidget *buildChecking();
    QWidget *buildUpToDate();
    QWidget *buildOffer();

    const Core::AppL10n &m_l10n;
    Deps m_deps;
    Core::SystemFileOpener m_systemOpener;
    Core::SystemInstallerLauncher m_systemLauncher;
    std::unique_ptr<Core::UpdateService> m_service;
    std::unique_ptr<Core::UpdateManager> m_manager;
    std::optional<Core::UpdateInfo> m_result;
    bool m_checking = true;
    std::optional<Core::WhatsNew> m_whatsNew;
    int m_checkRun = 0;

    QStackedLayout *m_pages;
    QWidget *m_checkingPage;
    QWidget *m_upToDatePage;
    QWidget *m_offerPage;
    QLabel *m_offerTitle = nullptr;
    QVBoxLayout *m_notesSlot = nullptr;
    QWidget *m_notesView = nullptr;
    QString m_notesKey;
    QStackedWidget *m_actions = nullptr;
    QPushButton *m_install = nullptr;
    QProgressBar *m_downloadBar = nullptr;
    QLabel *m_downloadText = nullptr;
    QLabel *m_errorText = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_siteButton = nullptr;
};

} // namespace Folivra::Ui
