#pragma once

// Phones as kestrova-cli profiles against a real kestrova-server on loopback.
#include "ServerProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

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
    // A phone in `offline` finds no server; one in `clockOffsetMs` has its clock off by that much.
    CliRun cli(const QString& phone, const QStringList& arguments, const QByteArray& input = {}) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KESTROVA_CLOCK_OFFSET_MS",
                           QString::number(clockOffsetMs.value(phone, 0)));
        process.setProcessEnvironment(environment);
        // Nothing listens on the discard port of loopback.
        const QString backend = offline.contains(phone)
                                    ? QStringLiteral("http://127.0.0.1:9")
                                    : QStringLiteral("http://127.0.0.1:%1").arg(server->port());
        process.start(QStringLiteral(KESTROVA_CLI),
                      QStringList{"--profile-dir", folder.filePath(phone), "--locale", "en_US",
                                  "--backend", backend} +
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

    // Signs a new user up on the phone and returns the user id.
    QString signUp(const QString& phone, const QString& email) {
        const CliRun run = cli(phone, {"signup", email, "--password-file", passwordFile()});
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
        return QJsonDocument::fromJson(run.out).object().value("uid").toString();
    }
    CliRun ok(const QString& phone, const QStringList& arguments) {
        const CliRun run = cli(phone, arguments);
        EXPECT_EQ(run.exitCode, 0)
            << arguments.join(' ').toStdString() << ": " << run.err.constData();
        return run;
    }
    // Asks from one phone, approves on the other.
    void connect(const QString& from, const QString& to, const QString& toMail) {
        ok(from, {"connect", toMail});
        const CliRun approved = cli(to, {"approve"});
        ASSERT_EQ(approved.exitCode, 0) << approved.err.constData();
        EXPECT_EQ(approved.json()["mail"].toString().isEmpty(), false);
    }
    // The names on the phone's shopping list.
    QStringList names(const QString& phone) {
        QStringList out;
        for (const QJsonValue& row : shoppingList(phone).toArray()) {
            out << row.toArray().at(0).toString();
        }
        return out;
    }
    // Lets the phone's watchers run until its list holds `expected`.
    bool namesBecome(const QString& phone, const QStringList& expected) {
        if (syncUntilHolds(phone, [&] { return names(phone) == expected; })) {
            return true;
        }
        ADD_FAILURE() << phone.toStdString() << " has " << names(phone).join(',').toStdString();
        return false;
    }

    QJsonValue shoppingList(const QString& phone) {
        return cli(phone, {"dump"}).json().toObject().value("shoppingList");
    }

    // Lets the phone's watchers run until its list is `expected`.
    bool syncUntil(const QString& phone, const QJsonValue& expected) {
        return syncUntilHolds(phone, [&] { return shoppingList(phone) == expected; });
    }
    // Syncs the phone until `holds`; the deadline only keeps a broken test from hanging.
    bool syncUntilHolds(const QString& phone, const std::function<bool()>& holds) {
        const QDeadlineTimer guard(30000);
        while (!guard.hasExpired()) {
            if (holds()) {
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

    QSet<QString> offline;
    QMap<QString, qint64> clockOffsetMs;
    kestrova::test::TempDir serverData;
    std::unique_ptr<kestrova::test::ServerProcess> server;
    QTemporaryDir folder;
};
