#pragma once

#include "cli/CliContext.h"

#include <QList>

// lookup, guess, guess-resolve, guess-record, scan-image: the barcode lookup chain, the users'
// guesses and the scanner's decoder on a picture file.
QList<CliCommand> lookupCommands();
