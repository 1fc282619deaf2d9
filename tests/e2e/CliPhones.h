#pragma once

// Phones as kestrova-cli profiles against a real kestrova-server on loopback.
#include "ServerProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QJsonValue json() const {
        return QJsonDocument::fromJson("[" + out.trimmed() + "]").array().at(0);
    }
};

class CliPhones : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<kestrova::test::ServerProcess>(serverData.path());
        QFile file(folder.filePath("password"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("correct horse battery\n");
    }

    // One run of kestrova-cli on the phone's profile; `input` goes to its standard input.
    CliRun cli(const QString& phone, const QStringList& arguments, const QByteArray& input = {}) {
        QProcess process;
        process.start(QStringLiteral(KESTROVA_CLI),
                      QStringList{"--profile-dir", folder.filePath(phone), "--locale", "en_US",
                                  "--backend",
                                  QStringLiteral("http://127.0.0.1:%1").arg(server->port())} +
                          arguments);
        process.write(input);
        process.closeWriteChannel();
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
        }
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput(), process.readAllStandardError()};
    }

    QString passwordFile() const { return folder.filePath("password"); }

    QJsonValue shoppingList(const QString& phone) {
        return cli(phone, {"dump"}).json().toObject().value("shoppingList");
    }

    // Lets the phone's watchers run until its list is `expected`; the deadline only keeps a
    // broken test from hanging.
    bool syncUntil(const QString& phone, const QJsonValue& expected) {
        const QDeadlineTimer guard(30000);
        while (!guard.hasExpired()) {
            if (shoppingList(phone) == expected) {
                return true;
            }
            cli(phone, {"sync", "--seconds", "0.5"});
        }
        return false;
    }

    qint64 databaseTimestamp(const QString& phone) const {
        return QSettings(folder.filePath(phone + "/settings.ini"), QSettings::IniFormat)
            .value("databaseTimestamp", -1)
            .toLongLong();
    }

    kestrova::test::TempDir serverData;
    std::unique_ptr<kestrova::test::ServerProcess> server;
    QTemporaryDir folder;
};
