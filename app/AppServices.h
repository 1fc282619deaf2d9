#pragma once

#include "app/AccountActions.h"
#include "app/ReviewPolicy.h"
#include "platform/AuthService.h"
#include "platform/Config.h"
#include "platform/Documents.h"
#include "platform/FileStore.h"
#include "platform/HttpClient.h"
#include "platform/Localizer.h"
#include "platform/Profile.h"
#include "platform/RealtimeDatabase.h"
#include "platform/Scheduler.h"
#include "platform/Settings.h"
#include "store/LocalFiles.h"
#include "store/SyncLayer.h"

#include <QObject>

#include <memory>

// Every long-lived service of one profile, built once by the program's entry and handed to the
// models. Models never construct services.
class AppServices : public QObject {
    Q_OBJECT
public:
    struct Parts {
        std::unique_ptr<Scheduler> scheduler;
        std::unique_ptr<Localizer> localizer;
        LocaleInfo locale;
        std::unique_ptr<AuthService> auth;
        std::unique_ptr<RealtimeDatabase> database;
        std::unique_ptr<FileStore> fileStore;
        std::unique_ptr<SyncLayer> sync;
        std::unique_ptr<ReviewPolicy> review;
        std::unique_ptr<AccountActions> account;
        // The one HTTP client of the process; by default Qt Network timed on `scheduler`.
        std::unique_ptr<HttpClient> http;
    };

    // Services over `profile`; unset parts get their local-only defaults.
    AppServices(const Profile& profile, Config config, Parts parts, QObject* parent = nullptr);
    ~AppServices() override;

    const Profile& profile() const { return profile_; }
    const Config& config() const { return config_; }
    Scheduler& scheduler() const { return *parts_.scheduler; }
    Settings& settings() const { return *settings_; }
    Documents& documents() const { return *documents_; }
    const Localizer& localizer() const { return *parts_.localizer; }
    const LocaleInfo& locale() const { return parts_.locale; }
    AuthService& auth() const { return *parts_.auth; }
    RealtimeDatabase* database() const { return parts_.database.get(); }
    FileStore* fileStore() const { return parts_.fileStore.get(); }
    SyncLayer& sync() const { return *parts_.sync; }
    ReviewPolicy& review() const { return *parts_.review; }
    AccountActions& account() const { return *parts_.account; }
    HttpClient& http() const { return *parts_.http; }
    LocalFiles& localFiles() const { return *localFiles_; }

    // The text of a localization key in the current locale.
    Q_INVOKABLE QString tr(const QString& key) const;

private:
    Profile profile_;
    Config config_;
    Parts parts_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<Documents> documents_;
    std::unique_ptr<LocalFiles> localFiles_;
};
