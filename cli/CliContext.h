#pragma once

#include <QDeadlineTimer>
#include <QJsonValue>
#include <QStringList>

#include <functional>
#include <optional>

struct ServerFault;
class AppServices;
class AppController;
class MealPlan;
class VirtualScheduler;

// What a command of kestrova-cli works with: the profile's services on a virtual clock, a root
// view whose startup sequence has loaded the local files, and the command's own arguments.
struct CliContext {
    AppServices& services;
    VirtualScheduler& scheduler;
    AppController& root;
    MealPlan& store;
    QStringList arguments; // after the command name

    // Runs every scheduled task (delays pass instantly) and processes Qt events until the
    // scheduler is idle, every request to the backend has been answered and `done` (when given)
    // holds. When the backend answers
    // nothing for a minute while requests wait, or the server has been away for a few seconds
    // (see serverAwayTooLong), the wait ends: quietly when `done` holds (what waits for the
    // server is kept, and the end of the command reports it), else with a CommandError naming
    // what went wrong.
    void waitIdle(const std::function<bool()>& done = {}) const;
    // As waitIdle, but a server that is away ends the wait without an error (false): the
    // command then works on what the phone has.
    bool waitIdleUnlessServerAway(const std::function<bool()>& done = {}) const;

    // Why the server keeps the command from its work now, in words for the user: the fault of
    // the last exchange of the auth, database or file client, or a watched node the server has
    // not delivered (only with `counting streams`, for commands whose work is what the streams
    // bring); and how many writes are still held. Nothing when all went well.
    std::optional<QString> serverTrouble(bool countingStreams = true) const;
    // "; N writes are kept …" or "; N write(s) were not sent" for the end of a failed run, or
    // nothing when every write reached the server.
    QString unsentPart() const;
    // Waits (at most as long as a command waits for its watchers) until every watched node has
    // its value or its stream has failed, so that serverTrouble() judges what the server did.
    void settleStreams() const;

    // Reads "--name VALUE" from the arguments and removes both; nothing when absent.
    // A flag without its value is a usage error (throws UsageError).
    std::optional<QString> takeOption(const QString& name);
    // takeOption for a typed name (a section, a store, an item): canonically composed, as the
    // app keeps what is typed, so "E\u0301pices" finds the section "\u00c9pices".
    std::optional<QString> takeName(const QString& name);
    // Reads and removes a flag without value.
    bool takeFlag(const QString& name);
    // The remaining positional arguments; any leftover "--option" is a usage error.
    QStringList positionals(int count);
    // positionals that are typed names, canonically composed.
    QStringList names(int count);

    void print(const QJsonValue& value) const;

    // The server failed this run: the outbox or the photo uploads wait for it, or the last
    // exchange failed.
    bool serverAway() const;
    // The server has been away for a few seconds now: what the phone could do is done, and what
    // is left is kept for the next run.
    bool serverAwayTooLong() const;
    // When the server's absence ends the run; forever while it answers.
    mutable QDeadlineTimer awayDeadline{QDeadlineTimer::Forever};
};

// A mistake in how the command was called (exit status 2).
struct UsageError {
    QString message;
};
// A command that could not do its work (exit status 1).
struct CommandError {
    QString message;
};

struct CliCommand {
    QString name;
    QString usage;
    std::function<void(CliContext&)> run;
};
