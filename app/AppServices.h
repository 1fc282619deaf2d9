#pragma once

#include "app/AccountActions.h"
#include "app/AddressOpener.h"
#include "app/Session.h"
#include "lists/ListContext.h"
#include "lookup/BarcodeLookup.h"
#include "lookup/LearnedCodes.h"
#include "onboarding/ReviewPolicy.h"
#include "onboarding/ReviewPrompt.h"
#include "platform/AuthService.h"
#include "platform/Config.h"
#include "platform/Documents.h"
#include "platform/FileStore.h"
#include "platform/HttpClient.h"
#include "platform/Localizer.h"
#include "platform/Profile.h"
#include "platform/ProviderSignIn.h"
#include "platform/RealtimeDatabase.h"
#include "platform/Scheduler.h"
#include "platform/Settings.h"
#include "platform/Texts.h"
#include "platform/UrlOpener.h"
#include "shopping/PhotoUploads.h"
#include "shopping/ShoppingPhotos.h"
#include "store/LocalFiles.h"
#include "store/MealPlan.h"
#include "store/SyncLayer.h"

#include <QObject>

#include <memory>

class CloudSync;
class RestAuth;
class RestDatabase;
class RestFileStore;

// The service graph of one profile, built once by the program's entry: every long-lived service,
// the one store and the signed-in session. Models and views are handed what they need from here;
// they never construct services.
class AppServices : public QObject {
    Q_OBJECT
    Q_PROPERTY(MealPlan* store READ storePointer CONSTANT)
    Q_PROPERTY(Session* session READ sessionPointer CONSTANT)
    Q_PROPERTY(Texts* texts READ textsPointer CONSTANT)
    Q_PROPERTY(ReviewPrompt* reviewPrompt READ reviewPromptPointer CONSTANT)
    Q_PROPERTY(AddressOpener* addressOpener READ addressOpenerPointer CONSTANT)

public:
    struct Parts {
        std::unique_ptr<Scheduler> scheduler;
        std::unique_ptr<Localizer> localizer;
        LocaleInfo locale;
        std::unique_ptr<AuthService> auth;
        std::unique_ptr<RealtimeDatabase> database;
        std::unique_ptr<FileStore> fileStore;
        std::unique_ptr<SyncLayer> sync;
        // What the startup sequence asks for the review popup; by default the review prompt.
        std::unique_ptr<ReviewPolicy> review;
        // The browser, mail program and store opener; by default nothing opens addresses.
        std::unique_ptr<UrlOpener> urlOpener;
        std::unique_ptr<AccountActions> account;
        // The one HTTP client of the process; by default Qt Network timed on `scheduler`.
        std::unique_ptr<HttpClient> http;
        // The clock that stamps change messages, when it is not `scheduler`'s: the CLI runs its
        // own delays on a virtual clock, but its messages must compare with other phones'.
        const Scheduler* wallClock = nullptr;
        // The clock of the pauses between attempts to reach the server (the outbox, the photo
        // uploads), when it is not `scheduler`'s: the CLI's virtual clock would let them follow
        // each other without a pause while the server is away.
        Scheduler* retryClock = nullptr;
        // Encodes a picked picture file as a photo (JPEG); without it no photo can be added.
        ShoppingPhotos::FileEncoder photoEncoder;
        // The sign-in with OpenID providers; by default, with a backend and providers in the
        // configuration, the browser flow through `urlOpener`.
        std::unique_ptr<ProviderSignIn> providerSignIn;
        // The clients of a kestrova-server behind `auth`, `database` and `fileStore`, when they
        // are those (`wireBackend` sets them): what only they tell, such as their last fault.
        struct RestClients {
            RestAuth* auth = nullptr;
            RestDatabase* database = nullptr;
            RestFileStore* files = nullptr;
        } rest;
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
    // The photos that wait for the file store; null without a backend.
    PhotoUploads* photoUploads() const { return photoUploads_.get(); }
    // The names typed for unknown scanned codes, on the phone and in the backup.
    LearnedCodes& learnedCodes() const { return *learnedCodes_; }
    const ShoppingPhotos::FileEncoder& photoEncoder() const { return parts_.photoEncoder; }
    SyncLayer& sync() const { return *parts_.sync; }
    // The sync through the backend, when these services made it (a backend is configured and no
    // other sync layer was given); nothing otherwise.
    CloudSync* cloudSync() const { return cloudSync_; }
    const Parts::RestClients& restClients() const { return parts_.rest; }
    ReviewPolicy& review() const {
        return parts_.review ? *parts_.review : static_cast<ReviewPolicy&>(*reviewPrompt_);
    }
    // The review schedule and request over this profile's settings, for this build's version.
    ReviewPrompt& reviewPrompt() const { return *reviewPrompt_; }
    // Opens addresses through the platform and reports those that nothing took.
    AddressOpener& addressOpener() const { return *addressOpener_; }
    AccountActions& account() const { return *parts_.account; }
    HttpClient& http() const { return *parts_.http; }
    // Null when no provider sign-in is possible.
    ProviderSignIn* providerSignIn() const { return parts_.providerSignIn.get(); }
    LocalFiles& localFiles() const { return *localFiles_; }
    Texts& texts() const { return *texts_; }
    // The one store of the process and the signed-in user.
    MealPlan& store() const { return *store_; }
    Session& session() const { return *session_; }
    // What the list tabs work with.
    ListContext listContext() const;
    // The product lookup over this profile's configuration, locale and database (a miss when no
    // backend is configured), with the one HTTP client of the process.
    BarcodeLookup barcodeLookup() const;

    // The text of a localization key in the current locale.
    Q_INVOKABLE QString tr(const QString& key) const;

private:
    void watchPhotoUploads();
    MealPlan* storePointer() const { return store_.get(); }
    Session* sessionPointer() const { return session_.get(); }
    Texts* textsPointer() const { return texts_.get(); }
    ReviewPrompt* reviewPromptPointer() const { return reviewPrompt_.get(); }
    AddressOpener* addressOpenerPointer() const { return addressOpener_.get(); }

    Profile profile_;
    Config config_;
    // Before the parts: the sync layer keeps it in the backup and must not outlive it.
    std::unique_ptr<LearnedCodes> learnedCodes_;
    Parts parts_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<Documents> documents_;
    std::unique_ptr<LocalFiles> localFiles_;
    std::unique_ptr<Texts> texts_;
    std::unique_ptr<MealPlan> store_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<PhotoUploads> photoUploads_;
    CloudSync* cloudSync_ = nullptr; // owned by parts_.sync
    std::unique_ptr<AddressOpener> addressOpener_;
    std::unique_ptr<ReviewPrompt> reviewPrompt_;
};
