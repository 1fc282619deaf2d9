/*
 * Turns a list model's row signals into short text entries, so a test can compare the whole
 * sequence of changes one replace caused with a single list. The log only sees signals sent after
 * it is built, which lets a test fill the model first and then record just the next change.
 * application() hands every test in the process one shared QCoreApplication, built on the first
 * call.
 */
#pragma once

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QStringList>

// A list model's change signals, written down as "remove 1-2", "move 3-3 to 0", "insert 0-1",
// "change 2" (a row's texts) and "first 2" (how a row's section shows).
class ModelChangeLog {
public:
    // Each connection uses the model as its context object, so the recording ends when the model
    // goes away; entries keep the order in which the model sent its signals.
    explicit ModelChangeLog(QAbstractItemModel& model) {
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                         [this](const QModelIndex&, int first, int last) {
                             entries << QStringLiteral("remove %1-%2").arg(first).arg(last);
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                         [this](const QModelIndex&, int first, int last) {
                             entries << QStringLiteral("insert %1-%2").arg(first).arg(last);
                         });
        QObject::connect(
            &model, &QAbstractItemModel::rowsMoved, &model,
            [this](const QModelIndex&, int first, int last, const QModelIndex&, int to) {
                entries << QStringLiteral("move %1-%2 to %3").arg(first).arg(last).arg(to);
            });
        QObject::connect(
            &model, &QAbstractItemModel::dataChanged, &model,
            [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                // A dataChanged with no roles is logged as a change of the row's texts, and one
                // with any roles as a change of how its section shows; a range of rows gives one
                // entry per row, so rows 1 to 2 give "change 1" and "change 2".
                const QString what =
                    roles.isEmpty() ? QStringLiteral("change %1") : QStringLiteral("first %1");
                for (int row = from.row(); row <= to.row(); ++row) {
                    entries << what.arg(row);
                }
            });
    }
    QStringList entries;
};

// The count and argument strings are static because QCoreApplication keeps references to them for
// as long as it lives; the static local builds the application once, however many tests call this.
inline QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}
