/*
 * Runs the command-line program as a separate process on a fresh temporary profile folder, with
 * the profile path and the en_US locale fixed ahead of the test's own arguments, and collects its
 * exit code and both output streams. A run that crashes, or hangs and is killed, reports exit code
 * -1.
 */
#pragma once

#include <QJsonDocument>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// What one run of kestrova-cli printed and returned.
struct CliResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    QJsonDocument json() const { return QJsonDocument::fromJson(out); }
};

// A fresh profile folder; `run` calls kestrova-cli on it.
class CliProfile : public ::testing::Test {
protected:
    CliResult run(const QStringList& arguments) const {
        QProcess process;
        process.start(QStringLiteral(KESTROVA_CLI),
                      QStringList{QStringLiteral("--profile-dir"), folder.path(),
                                  QStringLiteral("--locale"), QStringLiteral("en_US")} +
                          arguments);
        // Waits up to 60 seconds, then kills a hung run and waits for it to end, so the suite
        // cannot stall.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
        }
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput(), process.readAllStandardError()};
    }

    QTemporaryDir folder;
};
