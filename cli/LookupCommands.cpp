/*
 * Runs the barcode lookup chain, the users' guesses and the picture decoder from the command line.
 * lookup and guess start an asynchronous call whose callback fills a result and sets a flag, then
 * wait on the event loop until the flag is set before printing. The guess writes first require a
 * backend database. scan-image decodes a file and, with --add or --home-add, feeds the code into a
 * tab's scan flow and reports which outcome the flow reached.
 */
#include "cli/LookupCommands.h"

#include "app/AppServices.h"
#include "cli/HomeCommands.h"
#include "cli/ShoppingCommands.h"
#include "home/IngredientsAtHomeModel.h"
#include "lookup/BarcodeDecoder.h"
#include "shopping/ShoppingListModel.h"
#include "store/MealPlan.h"

#include <QJsonObject>

namespace {
// An absent text prints as JSON null, so both keys appear in each result.
QJsonValue jsonOrNull(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

void lookup(CliContext& cli) {
    const QString code = cli.positionals(1).at(0);
    const BarcodeLookup lookup = cli.services.barcodeLookup();
    bool finished = false;
    QJsonObject result;
    // The callback writes locals by reference, and the wait below keeps this function from
    // returning until it has run.
    lookup.lookUpBarcode(code, [&](const auto& name, const auto& quantity) {
        result = {{QStringLiteral("name"), jsonOrNull(name)},
                  {QStringLiteral("quantity"), jsonOrNull(quantity)}};
        finished = true;
    });
    cli.waitIdle([&] { return finished; });
    cli.print(result);
}

void guess(CliContext& cli) {
    const QString code = cli.positionals(1).at(0);
    const BarcodeLookup lookup = cli.services.barcodeLookup();
    bool finished = false;
    QJsonObject result;
    // Same pattern as lookup: the first value goes under guess, the second under code.
    lookup.lookUpBarcodeGuess(code, [&](const auto& guessed, const auto& form) {
        result = {{QStringLiteral("guess"), jsonOrNull(guessed)},
                  {QStringLiteral("code"), jsonOrNull(form)}};
        finished = true;
    });
    cli.waitIdle([&] { return finished; });
    cli.print(result);
}

// The guess writes go to the shared tree; without a backend there is nowhere to write them.
void requireDatabase(const CliContext& cli) {
    if (!cli.services.database()) {
        throw CommandError{QStringLiteral("no backend is configured")};
    }
}

void guessResolve(CliContext& cli) {
    // --promote is taken before positionals(2), so only CODE and NAME remain; the database check
    // comes after the argument checks, so usage errors are reported first.
    const bool promote = cli.takeFlag(QStringLiteral("promote"));
    const QStringList args = cli.positionals(2);
    requireDatabase(cli);
    cli.services.barcodeLookup().resolveBarcodeGuess(args.at(0), args.at(1), promote);
}

void guessRecord(CliContext& cli) {
    const QStringList args = cli.positionals(2);
    requireDatabase(cli);
    cli.services.barcodeLookup().recordBarcodeGuess(args.at(0), args.at(1));
}
// The scan flow of a tab with `code`, as the app runs it after the scanner read the code: a
// found product is added; otherwise the guess offered or the failure is reported.
QJsonObject runScanFlow(CliContext& cli, ListTab& tab, const ScannedCode& code) {
    const ScanState& scan = *tab.scan();
    // Rows of both lists are counted; any change in the total is taken as the product having been
    // added.
    const auto rows = [&] {
        return cli.store.fridgeList().size() + cli.store.shoppingList().size();
    };
    const qsizetype rowsBefore = rows();
    // reportCode starts the same flow a scanner read does; the wait ends on whichever of the
    // outcomes shows first.
    tab.scan()->reportCode(code.text);
    // The flow ends in one of four ways: the product added, a guess offered, the toast, or the
    // notice that the list has the product already.
    cli.waitIdle([&] {
        return scan.showProductGuess() || scan.showBarcodeToast() || !scan.notice().isEmpty() ||
               rows() != rowsBefore;
    });
    QJsonObject result{{QStringLiteral("code"), code.text},
                       {QStringLiteral("format"), code.format}};
    // The checks run in the order guess, toast, notice; the first that holds is reported, and
    // added is the case left when none of them hold.
    if (scan.showProductGuess()) {
        result.insert(QStringLiteral("guess"), scan.productGuess());
        result.insert(QStringLiteral("guessCode"), scan.barcode());
    } else if (scan.showBarcodeToast()) {
        result.insert(QStringLiteral("failure"), QStringLiteral("something_went_wrong"));
    } else if (!scan.notice().isEmpty()) {
        result.insert(QStringLiteral("alreadyListed"), true);
        result.insert(QStringLiteral("notice"), scan.notice());
    } else {
        result.insert(QStringLiteral("added"), true);
    }
    return result;
}

void scanImage(CliContext& cli) {
    const bool shoppingAdd = cli.takeFlag(QStringLiteral("add"));
    const bool homeAdd = cli.takeFlag(QStringLiteral("home-add"));
    const QString path = cli.positionals(1).at(0);
    // Asking for both tabs is a usage error raised before the file is read.
    if (shoppingAdd && homeAdd) {
        throw UsageError{QStringLiteral("--add and --home-add exclude each other")};
    }
    QString error;
    // When nothing is decoded, the text written into error becomes the command's error.
    const auto code = decodeBarcodeFile(path, &error);
    if (!code) {
        throw CommandError{error};
    }
    if (homeAdd) {
        cli.print(runScanFlow(cli, openHomeTab(cli), *code));
    } else if (shoppingAdd) {
        cli.print(runScanFlow(cli, openShoppingTab(cli), *code));
    } else {
        cli.print(QJsonObject{{QStringLiteral("code"), code->text},
                              {QStringLiteral("format"), code->format}});
    }
}
} // namespace

QList<CliCommand> lookupCommands() {
    return {
        {QStringLiteral("lookup"), QStringLiteral("lookup CODE"), lookup},
        {QStringLiteral("guess"), QStringLiteral("guess CODE"), guess},
        {QStringLiteral("guess-resolve"), QStringLiteral("guess-resolve CODE NAME [--promote]"),
         guessResolve},
        {QStringLiteral("guess-record"), QStringLiteral("guess-record CODE NAME"), guessRecord},
        {QStringLiteral("scan-image"), QStringLiteral("scan-image FILE [--add | --home-add]"),
         scanImage},
    };
}
