#pragma once

#include "lookup/BarcodeLookup.h"

class AppServices;

// The lookup over a profile's services: the product service addresses of its configuration, the
// language of its locale, its database (a miss when no backend is configured) and HTTP over Qt
// Network on the calling thread.
BarcodeLookup makeBarcodeLookup(const AppServices& services);
