#pragma once

#include "cli/CliContext.h"

#include <QList>

// The photo of a shopping row from the command line: add one from a picture file (stored,
// remembered for the name and uploaded as the app does), remove it from the row, and show it
// (the local file the row's photo is shown from, found locally or downloaded, or null).
QList<CliCommand> photoCommands();
