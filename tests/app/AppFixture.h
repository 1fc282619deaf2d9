#pragma once

#include "app/AppServices.h"
#include "app/ContentViewModel.h"
#include "platform/VirtualScheduler.h"
#include "store/MealPlan.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

// A profile in a temporary folder, English texts, the virtual clock, and a root view whose
// startup load has finished: the store holds the default sections and nothing else.
class AppFixture {
public:
    AppFixture() {
        AppServices::Parts parts;
        auto scheduler = std::make_unique<VirtualScheduler>();
        clock = scheduler.get();
        parts.scheduler = std::move(scheduler);
        parts.locale = LocaleInfo::fromIdentifier(QStringLiteral("en_US"));
        parts.localizer = std::make_unique<Localizer>(QStringLiteral(":/i18n"),
                                                      QStringList{QStringLiteral("en")});
        services = std::make_unique<AppServices>(Profile(dir.path()), Config(), std::move(parts));
        root = std::make_unique<ContentViewModel>();
        root->setServices(services.get());
        root->runStartupSequence();
        clock->runUntilIdle();
    }

    MealPlan& store() const { return *root->mealPlan(); }

    // Reads the profile's files into a fresh root view, as a restart of the app does.
    std::unique_ptr<ContentViewModel> restart() const {
        auto fresh = std::make_unique<ContentViewModel>();
        fresh->setServices(services.get());
        fresh->runStartupSequence();
        clock->runUntilIdle();
        return fresh;
    }

    QTemporaryDir dir;
    VirtualScheduler* clock = nullptr;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<ContentViewModel> root;
};

// GoogleTest's main does not make a QCoreApplication; the string tables and QSettings want one.
inline QCoreApplication& testApplication() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}
