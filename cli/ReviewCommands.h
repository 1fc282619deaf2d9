#pragma once

#include "cli/CliContext.h"

// The review prompt and the onboarding colours: review-check, review-request, colors.
QList<CliCommand> reviewCommands();
