#pragma once

#include <QUrl>

// Where a picture dialog opens: the user's Pictures folder, or the home folder when there is
// none, whatever the working directory of the program.
QUrl picturesFolder();
