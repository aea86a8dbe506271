#include "app/BootSettings.h"

void BootSettings::Reset() {
    hotUpdateHost = kDefaultHotUpdateHost;
    hotUpdatePort = kDefaultHotUpdatePort;
    hotUpdatePublicKey.clear();
    tapClientId = kDefaultTapClientId;
    tapClientToken = kDefaultTapClientToken;
    tapServerUrl = kDefaultTapServerUrl;
}
