#pragma once

#include "app/AppServices.h"
#include "app/ContentViewModel.h"
#include "platform/VirtualScheduler.h"
#include "store/MealPlan.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// Texts print readably in failure messages (tables and lists print cell by cell through this).
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// A root view over a fresh profile on the virtual clock, its local files loaded (so the section
// lists hold their defaults), in English.
class HomeFixture : public ::testing::Test {
protected:
    HomeFixture() {
        AppServices::Parts parts;
        auto clock = std::make_unique<VirtualScheduler>();
        scheduler = clock.get();
        parts.scheduler = std::move(clock);
        parts.locale = LocaleInfo::fromIdentifier(QStringLiteral("en_US"));
        parts.localizer = std::make_unique<Localizer>(QStringLiteral(":/i18n"),
                                                      QStringList{QStringLiteral("en")});
        services =
            std::make_unique<AppServices>(Profile(folder.path()), Config(), std::move(parts));
        root.setServices(services.get());
        root.runStartupSequence();
        scheduler->runUntilIdle();
        store = root.mealPlan();
    }

    // The lists as the local files hold them now.
    MealPlanSnapshot savedLists() const { return services->localFiles().readAll(); }

    QTemporaryDir folder;
    VirtualScheduler* scheduler = nullptr;
    std::unique_ptr<AppServices> services;
    ContentViewModel root;
    MealPlan* store = nullptr;
};
