#include "cli/LookupCommands.h"

#include "app/AppServices.h"
#include "lookup/BarcodeDecoder.h"
#include "lookup/BarcodeLookupForApp.h"

#include <QJsonObject>

namespace {
QJsonValue jsonOrNull(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

void lookup(CliContext& cli) {
    const QString code = cli.positionals(1).at(0);
    const BarcodeLookup lookup = makeBarcodeLookup(cli.services);
    bool finished = false;
    QJsonObject result;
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
    const BarcodeLookup lookup = makeBarcodeLookup(cli.services);
    bool finished = false;
    QJsonObject result;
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
    const bool promote = cli.takeFlag(QStringLiteral("promote"));
    const QStringList args = cli.positionals(2);
    requireDatabase(cli);
    makeBarcodeLookup(cli.services).resolveBarcodeGuess(args.at(0), args.at(1), promote);
}

void guessRecord(CliContext& cli) {
    const QStringList args = cli.positionals(2);
    requireDatabase(cli);
    makeBarcodeLookup(cli.services).recordBarcodeGuess(args.at(0), args.at(1));
}
void scanImage(CliContext& cli) {
    const QString path = cli.positionals(1).at(0);
    QString error;
    const auto code = decodeBarcodeFile(path, &error);
    if (!code) {
        throw CommandError{error};
    }
    cli.print(QJsonObject{{QStringLiteral("code"), code->text},
                          {QStringLiteral("format"), code->format}});
}
} // namespace

QList<CliCommand> lookupCommands() {
    return {
        {QStringLiteral("lookup"), QStringLiteral("lookup CODE"), lookup},
        {QStringLiteral("guess"), QStringLiteral("guess CODE"), guess},
        {QStringLiteral("guess-resolve"), QStringLiteral("guess-resolve CODE NAME [--promote]"),
         guessResolve},
        {QStringLiteral("guess-record"), QStringLiteral("guess-record CODE NAME"), guessRecord},
        {QStringLiteral("scan-image"), QStringLiteral("scan-image FILE"), scanImage},
    };
}
