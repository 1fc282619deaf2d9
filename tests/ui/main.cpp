// Qt Quick Test runner for the views: each test file gets the app's QML module, services over a
// fresh temporary profile, and the virtual clock as the singleton TestClock; the accounts service
// (TestAuth), the provider sign-in (TestProviderSignIn), the URL opener (TestUrlOpener) and the
// camera (TestCamera) are test doubles a test drives.

#include "app/AppServices.h"
#include "app/qml/AppQmlTypes.h"
#include "app/qml/ViewModules.h"
#include "platform/VirtualScheduler.h"
#include "platform/qml/PlatformQmlTypes.h"
#include "shopping/PhotoCodec.h"
#include "shopping/qml/ShoppingThumbnailProvider.h"
#include "tests/ui/TestAuth.h"
#include "tests/ui/TestCamera.h"
#include "tests/ui/TestClock.h"
#include "tests/ui/TestProviderSignIn.h"
#include "tests/ui/TestSharing.h"
#include "tests/ui/TestUrlOpener.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // A new profile per test file, so files and settings never leak between them.
        profileDir_ = std::make_unique<QTemporaryDir>();
        engine->addImageProvider(
            ShoppingThumbnailProvider::id,
            new ShoppingThumbnailProvider(profileDir_->filePath(QStringLiteral("thumbnails"))));
        AppServices::Parts parts;
        auto scheduler = std::make_unique<VirtualScheduler>();
        TestClock::scheduler = scheduler.get();
        parts.scheduler = std::move(scheduler);
        parts.locale = LocaleInfo::fromIdentifier(QStringLiteral("en_US"));
        parts.localizer = std::make_unique<Localizer>(QStringLiteral(":/i18n"),
                                                      QStringList{QStringLiteral("en")});
        auto auth = std::make_unique<TestAuth>();
        TestAuth* testAuth = auth.get();
        parts.auth = std::move(auth);
        auto opener = std::make_unique<TestUrlOpener>();
        TestUrlOpener* testOpener = opener.get();
        parts.urlOpener = std::move(opener);
        parts.photoEncoder = PhotoCodec::encodePictureFile;
        auto providerSignIn = std::make_unique<TestProviderSignIn>();
        TestProviderSignIn* testProviderSignIn = providerSignIn.get();
        parts.providerSignIn = std::move(providerSignIn);
        // The sign-in screen offers both providers.
        Config config;
        const QJsonObject provider{{QStringLiteral("issuer"), QStringLiteral("https://id.test")},
                                   {QStringLiteral("clientId"), QStringLiteral("client")}};
        config.setJson(
            QStringLiteral("signInProviders"),
            QJsonObject{{QStringLiteral("apple"), provider}, {QStringLiteral("google"), provider}});
        services_ = std::make_unique<AppServices>(Profile(profileDir_->path()), std::move(config),
                                                  std::move(parts));
        actions_ = std::make_unique<AppActions>(*services_);
        viewClock_ = std::make_unique<ViewClock>(services_->scheduler());
        ServicesForeign::instance = services_.get();
        AppActionsForeign::instance = actions_.get();
        TextsForeign::instance = &services_->texts();
        ViewClockForeign::instance = viewClock_.get();
        qmlRegisterSingletonInstance("KestrovaTest", 1, 0, "TestClock", &clock_);
        qmlRegisterSingletonInstance("KestrovaTest", 1, 0, "TestAuth", testAuth);
        qmlRegisterSingletonInstance("KestrovaTest", 1, 0, "TestUrlOpener", testOpener);
        qmlRegisterSingletonInstance("KestrovaTest", 1, 0, "TestCamera", &camera_);
        qmlRegisterSingletonInstance("KestrovaTest", 1, 0, "TestProviderSignIn",
                                     testProviderSignIn);
        sharing_ = std::make_unique<TestSharing>(services_->scheduler(), services_->store(),
                                                 services_->texts());
        qmlRegisterSingletonInstance("KestrovaTest", 1, 0, "TestSharing", sharing_.get());
        engine->rootContext()->setContextProperty(QStringLiteral("profileFolder"),
                                                  profileDir_->path());
        engine->rootContext()->setContextProperty(QStringLiteral("moduleViews"), moduleViews());
    }

private:
    // Every view file of the app's QML modules (the shell's and each layer's below it), by its
    // path under the shell's folder; singletons are no views.
    static QStringList moduleViews() {
        const QDir root(QStringLiteral(":/qt/qml/Kestrova"));
        QStringList views;
        QDirIterator files(root.path(), {QStringLiteral("*.qml")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly) && !file.readAll().contains("pragma Singleton")) {
                views << root.relativeFilePath(file.fileName());
            }
        }
        return views;
    }

    std::unique_ptr<QTemporaryDir> profileDir_;
    std::unique_ptr<AppServices> services_;
    std::unique_ptr<AppActions> actions_;
    std::unique_ptr<ViewClock> viewClock_;
    std::unique_ptr<TestSharing> sharing_;
    TestClock clock_;
    TestCamera camera_;
};

QUICK_TEST_MAIN_WITH_SETUP(kestrova_ui, Setup)

#include "main.moc"
