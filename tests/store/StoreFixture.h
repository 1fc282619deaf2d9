#pragma once

#include "platform/Documents.h"
#include "platform/Localizer.h"
#include "platform/Settings.h"
#include "platform/VirtualScheduler.h"
#include "store/LocalFiles.h"
#include "store/MealPlan.h"
#include "sync/LocalOnlySync.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A documents folder, settings and local files in a fresh temporary folder, on the virtual clock.
class StoreParts : public testing::Test {
protected:
    StoreParts()
        : documents(dir.filePath(QStringLiteral("Documents")))
        , settings(dir.filePath(QStringLiteral("settings.ini")))
        , localizer(QStringLiteral(":/i18n"), {QStringLiteral("en")})
        , files(documents, settings, localizer,
                LocaleInfo::fromIdentifier(QStringLiteral("en_US"))) {}

    QString read(LocalFiles::File file) const {
        return documents.readText(LocalFiles::fileName(file)).value_or(QStringLiteral("<missing>"));
    }
    void write(LocalFiles::File file, const QString& text) const {
        ASSERT_FALSE(documents.writeText(LocalFiles::fileName(file), text));
    }
    // Makes one file impossible to write: a folder takes its name.
    void blockFile(LocalFiles::File file) const {
        ASSERT_TRUE(QDir().mkpath(documents.pathOf(LocalFiles::fileName(file))));
    }

    QTemporaryDir dir;
    VirtualScheduler clock;
    Documents documents;
    Settings settings;
    Localizer localizer;
    LocalFiles files;
};

// A store over those parts, without a backend.
class StoreFixture : public StoreParts {
protected:
    StoreFixture() : store(StoreContext{clock, files, settings, sync}) {}

    LocalOnlySync sync;
    MealPlan store;
};
