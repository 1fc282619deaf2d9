// The app entry: builds the services of one profile, hands them to QML and opens the window.

#include "app/AppServices.h"
#include "app/BackendWiring.h"
#include "app/DesktopUrlOpener.h"
#include "app/ScreenshotScene.h"
#include "app/ScreenshotWriter.h"
#include "app/SingleInstance.h"
#include "app/StartupSettings.h"
#include "app/WindowMemory.h"
#include "app/qml/AppQmlTypes.h"
#include "app/qml/ViewModules.h"
#include "platform/EventWait.h"
#include "platform/QtScheduler.h"
#include "platform/qml/PlatformQmlTypes.h"
#include "shopping/PhotoCodec.h"
#include "shopping/qml/ShoppingThumbnailProvider.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>
#include <memory>
#include <optional>

namespace {
// Colours for --dark; only these palette roles are set, and the rest keep Qt's defaults.
QPalette darkPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0, 0, 0));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QColor(28, 28, 30));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, QColor(44, 44, 46));
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
    return palette;
}

// Colours for --light, setting the same roles as darkPalette.
QPalette lightPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(242, 242, 247));
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Button, Qt::white);
    palette.setColor(QPalette::ButtonText, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0, 122, 255));
    return palette;
}

// A desktop app is quit rather than sent to the background: the lists of its last saves go to
// the backup now instead of three minutes later, or the user's other phones would miss them and
// could later restore their older lists over them. A server that does not answer is waited for
// a few seconds at most.
void uploadBackupBeforeExit(MealPlan& store) {
    // The flag is shared with the callback so it stays valid even if the upload finishes after
    // this function has returned.
    auto written = std::make_shared<bool>(false);
    store.uploadBackup([written] { *written = true; });
    const QDeadlineTimer deadline(5000);
    // Runs the event loop in 50 ms steps, since app.exec has already returned, until the upload
    // reports done or 5000 ms pass.
    while (!*written && !deadline.hasExpired()) {
        waitForEvents(std::chrono::milliseconds(50));
    }
}
} // namespace

int main(int argc, char* argv[]) {
    // With no platform chosen and neither an X11 nor a Wayland display, there is nothing to open a
    // window on, so the offscreen platform is used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "kestrova: no display found, running offscreen\n");
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // On a window system whose desktop names no theme of its own, the GTK theme (when installed)
    // gives the picture dialogs a real file chooser: Qt's fallback dialog crowds its columns.
    const bool onScreen = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
                          qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(u"xcb") ||
                          qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(u"wayland");
    // Values from the environment always win; gtk3 is set only when neither a theme nor a desktop
    // is named.
    if (onScreen && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME") &&
        qEnvironmentVariableIsEmpty("XDG_CURRENT_DESKTOP")) {
        qputenv("QT_QPA_PLATFORMTHEME", "gtk3");
    }
    // The environment changes above must come before this line, because the platform and its theme
    // are chosen when the application is built.
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Kestrova"));
    QGuiApplication::setApplicationVersion(QStringLiteral(KESTROVA_VERSION));
    // The style must be chosen before QML loads any controls, well ahead of engine.load below.
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Kestrova, the household shopping list"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("profile"), QStringLiteral("Use the named profile."),
                      QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("profile-dir"), QStringLiteral("Use this profile folder."),
                      QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("config"), QStringLiteral("Read configuration from FILE."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("locale"), QStringLiteral("Use LOCALE, e.g. pt_BR."),
                      QStringLiteral("LOCALE")});
    parser.addOption({QStringLiteral("backend"),
                      QStringLiteral("Use the kestrova-server at URL (overrides backendUrl)."),
                      QStringLiteral("URL")});
    parser.addOption({QStringLiteral("screenshot"),
                      QStringLiteral("Render the window to FILE (PNG) and exit."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("scene"),
                      QStringLiteral("Open a panel at start (for screenshots): edit (the editor of "
                                     "the first item), sections (the section sheet), photo (the "
                                     "first row's photo full screen) or camera (the first row's "
                                     "photo capture view) of the shopping tab; home "
                                     "(the at-home tab), home-edit or "
                                     "home-sections; login (the sign-in screen); connections (the "
                                     "connections screen); menu, share, review (the menu, the "
                                     "share dialog, the review popup); onboarding-1 to "
                                     "onboarding-5 (a page of the first-launch pager, on a "
                                     "fresh profile)."),
                      QStringLiteral("NAME")});
    parser.addOption(
        {QStringLiteral("size"),
         QStringLiteral("Open the window WIDTHxHEIGHT pixels large (default 390x844)."),
         QStringLiteral("WxH")});
    parser.addOption({QStringLiteral("font-size"),
                      QStringLiteral("Show text at POINTS points (the system's font size "
                                     "otherwise; text sizes follow it)."),
                      QStringLiteral("POINTS")});
    parser.addOption({QStringLiteral("dark"), QStringLiteral("Use the dark appearance.")});
    parser.addOption({QStringLiteral("light"), QStringLiteral("Use the light appearance.")});
    // process ends the program itself for --help, --version and unknown options.
    parser.process(app);

    if (parser.isSet(QStringLiteral("font-size"))) {
        const double points = parser.value(QStringLiteral("font-size")).toDouble();
        // Text that is not a number reads as 0 and fails here too, so "--font-size big" ends with
        // status 2 like the other command-line mistakes.
        if (points < 4 || points > 72) {
            std::fprintf(stderr, "kestrova: --font-size takes points from 4 to 72, e.g. 13.5\n");
            return 2;
        }
        QFont font = QGuiApplication::font();
        font.setPointSizeF(points);
        QGuiApplication::setFont(font);
    }

    QString error;
    // A profile that cannot be resolved counts as a command-line mistake, status 2.
    const auto profile = Profile::fromArguments(app.arguments(), &error);
    if (!profile) {
        std::fprintf(stderr, "kestrova: %s\n", qPrintable(error));
        return 2;
    }
    // One running app per profile: a second launch brings the running window to the front.
    auto scheduler = std::make_unique<QtScheduler>();
    SingleInstance instance(profile->folder(), *scheduler);
    // Held and Failed both end the program in this switch; only First goes on to build the app.
    switch (instance.claim()) {
    case SingleInstance::Claim::Failed:
        std::fprintf(stderr, "kestrova: %s\n", qPrintable(instance.error()));
        return 1;
    case SingleInstance::Claim::Held:
        // A screenshot run needs the profile to itself, so it fails instead of raising the other
        // window.
        if (parser.isSet(QStringLiteral("screenshot"))) {
            std::fprintf(stderr, "kestrova: the profile %s is open in a running Kestrova\n",
                         qPrintable(profile->folder()));
            return 1;
        }
        // The lambda captures main's locals by reference; they live until main returns, which is
        // after app.exec ends.
        QObject::connect(&instance, &SingleInstance::handedOver, &app, [&](bool answered) {
            if (answered) {
                std::printf("kestrova: the profile %s is open already; its window was brought "
                            "to the front\n",
                            qPrintable(profile->folder()));
            } else {
                std::fprintf(stderr,
                             "kestrova: the profile %s is in use by a Kestrova (process %lld) "
                             "that does not answer\n",
                             qPrintable(profile->folder()), instance.holderProcessId());
            }
            QCoreApplication::exit(answered ? 0 : 1);
        });
        instance.askToRaise();
        // This launch only runs the event loop for the hand-over and ends with the status set in
        // the handler above.
        return app.exec();
    case SingleInstance::Claim::First:
        break;
    }

    Config config;
    // --config gives an empty string when not used, and loadConfig skips empty names.
    if (auto configError = loadConfig(config, *profile, parser.value(QStringLiteral("config")))) {
        std::fprintf(stderr, "kestrova: %s\n", qPrintable(*configError));
        return 1;
    }
    AppServices::Parts parts;
    parts.scheduler = std::move(scheduler);
    if (parser.isSet(QStringLiteral("locale"))) {
        useLocale(parts, parser.value(QStringLiteral("locale")));
    }
    // scripts/run.sh starts a local server and names it here, for profiles that name none.
    QString backend = parser.value(QStringLiteral("backend"));
    // The backend comes from --backend, else from the config's backendUrl, else from
    // KESTROVA_DEFAULT_BACKEND; the variable is read only when both are empty.
    if (backend.isEmpty() && config.backendUrl().isEmpty()) {
        backend = qEnvironmentVariable("KESTROVA_DEFAULT_BACKEND");
    }
    wireBackend(parts, config, *profile, backend);
    parts.urlOpener = std::make_unique<DesktopUrlOpener>();
    parts.photoEncoder = PhotoCodec::encodePictureFile;
    // --dark wins when both options are given; with neither, the platform's palette stays.
    if (parser.isSet(QStringLiteral("dark"))) {
        QGuiApplication::setPalette(darkPalette());
    } else if (parser.isSet(QStringLiteral("light"))) {
        QGuiApplication::setPalette(lightPalette());
    }

    // config and parts are handed over with std::move here, and main does not read them again.
    AppServices services(*profile, std::move(config), std::move(parts));
    AppActions actions(services);
    ViewClock clock(services.scheduler());
    // These static pointers expose main's objects to QML; the engine is declared after them, so it
    // is destroyed before they are.
    ServicesForeign::instance = &services;
    AppActionsForeign::instance = &actions;
    TextsForeign::instance = &services.texts();
    ViewClockForeign::instance = &clock;

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Thumbnails of the row photos, kept beside the profile's files (never in its documents).
    engine.addImageProvider(ShoppingThumbnailProvider::id,
                            new ShoppingThumbnailProvider(
                                QDir(profile->folder()).filePath(QStringLiteral("thumbnails"))));
    // Queued, so the slot runs inside the event loop, where the exit takes effect.
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Kestrova/Main.qml")));
    if (engine.rootObjects().isEmpty()) {
        return 1;
    }

    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    std::unique_ptr<ScreenshotScene> scene;
    // The scene name is checked only after QML has loaded, since the scene needs the window and
    // the actions.
    if (parser.isSet(QStringLiteral("scene"))) {
        const QString name = parser.value(QStringLiteral("scene"));
        if (!ScreenshotScene::isKnown(name)) {
            std::fprintf(stderr, "kestrova: no scene %s (see --help)\n", qPrintable(name));
            return 2;
        }
        scene = std::make_unique<ScreenshotScene>(*window, actions, name);
    }
    // A later launch's request restores a minimised window and brings it forward; requestActivate
    // asks the window system for focus.
    QObject::connect(&instance, &SingleInstance::raiseRequested, window, [window] {
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->requestActivate();
    });
    std::optional<QSize> requestedSize;
    if (parser.isSet(QStringLiteral("size"))) {
        // Example: "320x640" gives 320 and 640. "320" has one part, so its height reads 0 and it
        // is rejected, as are "0x640" and "320x640x1".
        const QStringList size = parser.value(QStringLiteral("size")).split(u'x');
        const int width = size.value(0).toInt();
        const int height = size.value(1).toInt();
        if (size.size() != 2 || width <= 0 || height <= 0) {
            std::fprintf(stderr, "kestrova: --size takes WIDTHxHEIGHT, e.g. 320x640\n");
            return 2;
        }
        requestedSize = QSize(width, height);
    }
    // The size in pixels used when nothing is saved or requested.
    const QSize defaultSize(390, 844);
    std::unique_ptr<ScreenshotWriter> screenshot;
    std::unique_ptr<WindowMemory> windowMemory;
    // Either condition alone is enough: an offscreen run without --screenshot also opens at the
    // requested or default size.
    if (parser.isSet(QStringLiteral("screenshot")) ||
        QGuiApplication::platformName() == QLatin1String("offscreen")) {
        // Pictures and windows nobody sees neither use nor change the remembered geometry.
        window->resize(requestedSize.value_or(defaultSize));
        window->show();
        if (parser.isSet(QStringLiteral("screenshot"))) {
            // 1500 ms lets QML load and render its first frames before the grab; the writer then
            // ends the event loop.
            screenshot = std::make_unique<ScreenshotWriter>(
                window, parser.value(QStringLiteral("screenshot")), 1500);
        }
    } else {
        windowMemory = std::make_unique<WindowMemory>(*window, services.settings());
        windowMemory->restoreAndShow(defaultSize, requestedSize);
        // remember on aboutToQuit covers quits without a close event; after a close it finds the
        // window hidden and writes nothing.
        QObject::connect(&app, &QCoreApplication::aboutToQuit, windowMemory.get(),
                         &WindowMemory::remember);
    }
    const int status = app.exec();
    // Runs after the event loop has ended but while the services still exist, since the store
    // belongs to them.
    uploadBackupBeforeExit(services.store());
    // The status is the one passed to QCoreApplication::exit: 0 after a normal quit, 1 after a
    // failed QML load or screenshot.
    return status;
}
