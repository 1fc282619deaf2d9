/*
 * Builds a barcode lookup from the profile's HTTP client, database, configuration and locale.
 */
#include "lookup/BarcodeLookupForApp.h"

#include "app/AppServices.h"

BarcodeLookup makeBarcodeLookup(const AppServices& services) {
    return BarcodeLookup(services.http(), services.database(),
                         ProductLookupSettings::from(services.config(), services.locale()));
}
