#include "lookup/BarcodeLookupForApp.h"

#include "app/AppServices.h"
#include "platform/QtHttpClient.h"

BarcodeLookup makeBarcodeLookup(const AppServices& services) {
    return BarcodeLookup(std::make_shared<QtHttpClient>(), services.database(),
                         ProductLookupSettings::from(services.config(), services.locale()));
}
