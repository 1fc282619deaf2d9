/*
 * Builds one profile's service graph from the given parts, filling each missing part with a
 * default and then creating the services that depend on them. The order follows the dependencies:
 * the scheduler first, since the settings write-behind, the HTTP client and the sync layer use it;
 * local files before the learned codes and the sync; the sync before the store; the store before
 * the session, the photo uploads and the account actions. Whether a database part is present
 * chooses cloud or local-only sync and account actions, and allows provider sign-in. Teardown
 * stops the HTTP client and the scheduler before the session and store go.
 */
#include "app/AppServices.h"

#include "app/BackendAccountActions.h"
#include "app/Session.h"
#include "backend/OpenIdBrowserFlow.h"
#include "backend/RestAuth.h"
#include "platform/Delays.h"
#include "platform/QtHttpClient.h"
#include "platform/QtScheduler.h"
#include "store/MealPlan.h"
#include "sync/CloudSync.h"
#include "sync/LocalOnlySync.h"

#include <QPointer>

AppServices::AppServices(const Profile& profile, Config config, Parts parts, QObject* parent)
    : QObject(parent)
    , profile_(profile)
    , config_(std::move(config))
    , parts_(std::move(parts))
    , settings_(std::make_unique<Settings>(profile.settingsFile()))
    , documents_(std::make_unique<Documents>(profile.documentsFolder())) {
    // wireBackend may already have made the scheduler; only a missing one is created here.
    if (!parts_.scheduler) {
        parts_.scheduler = std::make_unique<QtScheduler>();
    }
    settings_->writeBehind(*parts_.scheduler);
    if (!parts_.localizer) {
        parts_.localizer = std::make_unique<Localizer>();
    }
    // A locale with neither identifier nor language counts as unset and falls back to the system
    // locale.
    if (parts_.locale.identifier.isEmpty() && parts_.locale.language.isEmpty()) {
        parts_.locale = LocaleInfo::system();
    }
    if (!parts_.auth) {
        parts_.auth = std::make_unique<SignedOutAuthService>();
    }
    if (!parts_.urlOpener) {
        parts_.urlOpener = std::make_unique<NoUrlOpener>();
    }
    if (!parts_.http) {
        parts_.http = std::make_unique<QtHttpClient>(*parts_.scheduler);
    }
    localFiles_ =
        std::make_unique<LocalFiles>(*documents_, *settings_, *parts_.localizer, parts_.locale);
    // Learned codes stamp with the wall clock when one is given, else with the scheduler; the
    // lambda keeps only a raw pointer to it.
    const Scheduler* wallClock = parts_.wallClock ? parts_.wallClock : parts_.scheduler.get();
    learnedCodes_ =
        std::make_unique<LearnedCodes>(*documents_, [wallClock] { return wallClock->nowMillis(); });
    if (!parts_.sync) {
        // With a backend the signed-in user's lists are backed up; without one they stay local.
        if (parts_.database) {
            auto cloud =
                std::make_unique<CloudSync>(*parts_.scheduler, *parts_.database, *localFiles_,
                                            *settings_, parts_.wallClock, parts_.retryClock);
            // Kept as a pointer that does not own it; parts_.sync owns the object.
            cloudSync_ = cloud.get();
            parts_.sync = std::move(cloud);
        } else {
            parts_.sync = std::make_unique<LocalOnlySync>();
        }
    }
    // Added to whichever sync layer was chosen or given, the local-only one included.
    parts_.sync->addBackupPart(*learnedCodes_);
    // All three are needed: no given provider sign-in, a database, and at least one configured
    // provider; otherwise providerSignIn stays null.
    if (!parts_.providerSignIn && parts_.database && !config_.signInProviders().isEmpty()) {
        UrlOpener* opener = parts_.urlOpener.get();
        parts_.providerSignIn = std::make_unique<OpenIdBrowserFlow>(
            *parts_.scheduler, [opener](const QUrl& url) { return opener->open(url); });
    }
    addressOpener_ = std::make_unique<AddressOpener>(*parts_.urlOpener);
    reviewPrompt_ = std::make_unique<ReviewPrompt>(
        *settings_, *parts_.scheduler, *addressOpener_,
        ReviewPrompt::storeReviewPage(config_.storeReviewUrl(),
                                      config_.value(QStringLiteral("storeAppId"))),
        QStringLiteral(KESTROVA_VERSION));
    texts_ = std::make_unique<Texts>(*parts_.localizer, parts_.locale);
    // wallClock is passed as given, null when none was set, not swapped for the scheduler as it is
    // for the learned codes.
    store_ = std::make_unique<MealPlan>(
        StoreContext{*parts_.scheduler, *localFiles_, *settings_, *parts_.sync, parts_.wallClock});
    session_ = std::make_unique<Session>(*parts_.auth, *store_);
    // Photo uploads exist only with a file store, so photoUploads() is null otherwise.
    if (parts_.fileStore) {
        watchPhotoUploads();
    }
    // The service's own changes of user (a sign-in, a refresh token it no longer accepts) reach
    // the session at once.
    if (RestAuth* restAuth = parts_.rest.auth) {
        connect(restAuth, &RestAuth::userChanged, session_.get(), &Session::readCurrentUser);
    }
    if (!parts_.account) {
        if (parts_.database) {
            parts_.account = std::make_unique<BackendAccountActions>(
                *parts_.auth, parts_.database.get(), parts_.fileStore.get(), *store_);
        } else {
            parts_.account = std::make_unique<LocalOnlyAccountActions>();
        }
    }
}

AppServices::~AppServices() {
    // Requests still running are dropped before the clock that times them goes.
    parts_.http.reset();
    // Background work may still use the store, the files and the settings: stop it before they go.
    parts_.scheduler.reset();
    // The session goes before the store it was built over.
    session_.reset();
    store_.reset();
}

void AppServices::watchPhotoUploads() {
    photoUploads_ = std::make_unique<PhotoUploads>(*documents_, *parts_.scheduler,
                                                   *parts_.fileStore, parts_.retryClock);
    // A photo the file store took is shared again, so that the other phones find it now.
    photoUploads_->onUploaded = [store = store_.get(),
                                 scheduler = parts_.scheduler.get()](const PhotoUploads::Entry&) {
        // Each finished upload schedules its own delayed save; the store is held by QPointer so
        // that a save due after the store is destroyed is skipped.
        scheduler->onMainAfter(Delays::saveAfterPhotoUpload, [store = QPointer(store)] {
            if (store) {
                store->save(store->standardCompletion());
            }
        });
    };
    // Only the signed-in user's photos go out; another user's wait for them.
    photoUploads_->setUser(store_->uidText());
    // Keeps the upload user in step with every later change of the store's user.
    connect(store_.get(), &MealPlan::uidChanged, this,
            [this] { photoUploads_->setUser(store_->uidText()); });
}

ListContext AppServices::listContext() const {
    return ListContext{*store_, *parts_.scheduler, *settings_, *texts_};
}

BarcodeLookup AppServices::barcodeLookup() const {
    // A new lookup for each call; the database pointer is null when no backend is configured.
    return BarcodeLookup(*parts_.http, parts_.database.get(),
                         ProductLookupSettings::from(config_, parts_.locale));
}

QString AppServices::tr(const QString& key) const {
    return texts_->tr(key);
}
