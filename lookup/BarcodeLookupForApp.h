#pragma once

#include "lookup/BarcodeLookup.h"

class AppServices;

// The lookup over a profile's services: the product service addresses of its configuration, the
// language of its locale, its database (a miss when no backend is configured) and its one HTTP
// client.
BarcodeLookup makeBarcodeLookup(const AppServices& services);
