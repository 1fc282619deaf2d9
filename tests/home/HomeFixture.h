#pragma once

#include "app/AppController.h"
#include "app/AppServices.h"
#include "platform/VirtualScheduler.h"
#include "store/MealPlan.h"
#include "tests/app/AppFixture.h"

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
    // The lists as the local files hold them now.
    MealPlanSnapshot savedLists() const {
        return app.services->localFiles().readAll(scheduler->nowSeconds());
    }

    AppFixture app;
    VirtualScheduler* scheduler = app.clock;
    std::unique_ptr<AppServices>& services = app.services;
    AppController& root = *app.root;
    MealPlan* store = &app.store();
};
