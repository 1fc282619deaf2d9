#pragma once

#include "cli/CliContext.h"

#include <QList>

// lookup, guess, guess-resolve, guess-record: the barcode lookup chain and the users' guesses.
QList<CliCommand> lookupCommands();
