#pragma once

#include "app/AppController.h"
#include "app/AppServices.h"
#include "platform/VirtualScheduler.h"
#include "store/MealPlan.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

// The services of a profile in `folder`: English texts and the virtual clock (`clock`).
inline std::unique_ptr<AppServices> testServices(const QString& folder, VirtualScheduler*& clock) {
    AppServices::Parts parts;
    auto scheduler = std::make_unique<VirtualScheduler>();
    clock = scheduler.get();
    parts.scheduler = std::move(scheduler);
    parts.locale = LocaleInfo::fromIdentifier(QStringLiteral("en_US"));
    parts.localizer =
        std::make_unique<Localizer>(QStringLiteral(":/i18n"), QStringList{QStringLiteral("en")});
    return std::make_unique<AppServices>(Profile(folder), Config(), std::move(parts));
}

// A profile in a temporary folder, English texts, the virtual clock, and a root view whose
// startup load has finished: the store holds the default sections and nothing else.
class AppFixture {
public:
    AppFixture() {
        services = testServices(dir.path(), clock);
        root = std::make_unique<AppController>();
        root->setServices(services.get());
        root->runStartupSequence();
        clock->runUntilIdle();
    }

    MealPlan& store() const { return services->store(); }

    // Reads the profile's files into fresh services, as a restart of the app does.
    std::unique_ptr<AppServices> restart() const {
        VirtualScheduler* freshClock = nullptr;
        auto fresh = testServices(dir.path(), freshClock);
        MealPlan& freshStore = fresh->store();
        freshStore.loadLocalData(
            [&freshStore](const MealPlanSnapshot& loaded) { freshStore.takeOverLists(loaded); });
        freshClock->runUntilIdle();
        return fresh;
    }

    QTemporaryDir dir;
    VirtualScheduler* clock = nullptr;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<AppController> root;
};

// GoogleTest's main does not make a QCoreApplication; the string tables and QSettings want one.
inline QCoreApplication& testApplication() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}
