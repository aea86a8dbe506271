#include "app/BootSettings.h"

void BootSettings::Reset() {
    hotUpdateHost = kDefaultHotUpdateHost;
    hotUpdatePort = kDefaultHotUpdatePort;
    hotUpdatePackageSha256.clear();
    tapClientId = kDefaultTapClientId;
    tapClientToken = kDefaultTapClientToken;
    tapServerUrl = kDefaultTapServerUrl;
}
