#pragma once

#include "ui/widgets/screen.h"

#include <QCoro/QCoroTask>

#include <QPointer>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QCheckBox;
class QToolButton;
class QVBoxLayout;

namespace Folivra::Core {
class AppL10n;
class AppState;
class LibraryActions;
} // namespace Folivra::Core

namespace Folivra::Ui {

class Navigator;
class ProfileRow;
class ThemeSwatches;

// The settings page and the third section of the home: syncing by hand, the rescan, the two
// clouds, the auto-sync interval, the theme, opening in edit mode, the storage figures with the
// media cache, links to the sync screen and the trash, the version and the licences. It redraws
// whenever the state announces a change.
class ProfileScreen : public Screen
{
    Q_OBJECT

public:
    // The screens the rows open. One that is not set leaves its row out.
    struct Links
    {
        std::function<Screen *()> sync;
        // Finishes with the token (a QString) or with nothing.
        std::function<Screen *()> yandexSignIn;
        std::function<Screen *()> trash;
        std::function<Screen *()> update;
        std::function<Screen *()> licenses;
    };

    static constexpr int kThresholdMinDays = 7;
    static constexpr int kThresholdMaxDays = 365;
    static constexpr int kThresholdSteps = 51;
    static const QList<int> &intervalChoices();

    // The slider's positions 0..kThresholdSteps-1 spread the days evenly; a position between
    // two whole days stores the nearest.
    static qint64 daysAt(int position);
    static int positionFor(qint64 days);

    ProfileScreen(Core::LibraryActions &actions, Core::AppState &state, const Core::AppL10n &l10n,
        Links links, QWidget *parent = nullptr);
    ~ProfileScreen() override;

    // "{year}-{MM}-{DD} {hh}:{mm}" in local time, in its own order in any interface
    // (keepLeftToRight), or neverSynced.
    static QString formatTime(std::optional<qint64> ms, const Core::AppL10n &l10n);

    // The parts tests drive and read.
    ProfileRow *syncRow() const { return m_syncRow; }
    ProfileRow *rescanRow() const { return m_rescanRow; }
    QPushButton *googleButton() const { return m_googleButton; }
    QPushButton *yandexButton() const { return m_yandexButton; }
    QLabel *googleStatus() const { return m_googleStatus; }
    QLabel *yandexStatus() const { return m_yandexStatus; }
    QComboBox *intervalBox() const { return m_interval; }
    ThemeSwatches *swatches() const { return m_swatches; }
    QCheckBox *openInEditSwitch() const { return m_openInEdit; }
    ProfileRow *storageRow() const { return m_storageRow; }
    QToolButton *recalcButton() const { return m_recalc; }
    ProfileRow *clearCacheRow() const { return m_clearCacheRow; }
    QSlider *thresholdSlider() const { return m_threshold; }
    ProfileRow *syncScreenRow() const { return m_syncScreenRow; }
    ProfileRow *trashRow() const { return m_trashRow; }
    ProfileRow *versionRow() const { return m_versionRow; }
    ProfileRow *updateRow() const { return m_updateRow; }
    ProfileRow *licensesRow() const { return m_licensesRow; }
    bool storageKnown() const { return m_files.has_value(); }

    // What the rows do, for tests and the keyboard alike.
    void syncNow();
    void rescan();
    void recalcStorage();
    void handleGoogle();
    void handleYandex();
    void clearCache();

signals:
    // Storage figures arrived (tests wait for it).
    void storageRecalculated();
    // A cloud action finished, whatever its outcome.
    void cloudHandled();

private:
    static QCoro::Task<> runSync(QPointer<ProfileScreen> self);
    static QCoro::Task<> runRescan(QPointer<ProfileScreen> self);
    static QCoro::Task<> runRecalc(QPointer<ProfileScreen> self);
    static QCoro::Task<> runGoogle(QPointer<ProfileScreen> self);
    static QCoro::Task<> runYandex(QPointer<ProfileScreen> self);
    static QCoro::Task<> runClearCache(QPointer<ProfileScreen> self);
    static QCoro::Task<> askAndMerge(QPointer<ProfileScreen> self);
    void open(const std::function<Screen *()> &factory);
    Navigator *navigator() const;
    void render();
    QWidget *buildList();
    QWidget *cloudCard(const QString &name, QLabel *&status, QPushButton *&button);
    void addDivider(QVBoxLayout *list);
    void addHeader(QVBoxLayout *list, const QString &title);

    Core::LibraryActions &m_actions;
    Core::AppState &m_state;
    const Core::AppL10n &m_l10n;
    Links m_links;
    std::optional<qint64> m_files;
    std::optional<qint64> m_bytes;
    QString m_version;

    ProfileRow *m_syncRow = nullptr;
    ProfileRow *m_rescanRow = nullptr;
    QLabel *m_googleStatus = nullptr;
    QPushButton *m_googleButton = nullptr;
    QLabel *m_yandexStatus = nullptr;
    QPushButton *m_yandexButton = nullptr;
    QComboBox *m_interval = nullptr;
    ThemeSwatches *m_swatches = nullptr;
    QCheckBox *m_openInEdit = nullptr;
    ProfileRow *m_storageRow = nullptr;
    QToolButton *m_recalc = nullptr;
    ProfileRow *m_clearCacheRow = nullptr;
    QSlider *m_threshold = nullptr;
    QLabel *m_thresholdText = nullptr;
    ProfileRow *m_syncScreenRow = nullptr;
    ProfileRow *m_trashRow = nullptr;
    ProfileRow *m_versionRow = nullptr;
    ProfileRow *m_updateRow = nullptr;
    ProfileRow *m_licensesRow = nullptr;
};

} // namespace Folivra::Ui
