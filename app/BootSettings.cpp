/*
 * Overwrites the shared static boot settings in place, dropping whatever the host program set.
 */
#include "app/BootSettings.h"

void BootSettings::Reset() {
    hotUpdateHost = kDefaultHotUpdateHost;
    hotUpdatePort = kDefaultHotUpdatePort;
    // Has no built-in default, so the host must set its key again after a reset.
    hotUpdatePublicKey.clear();
    hotUpdateMaxPackageSize = kDefaultHotUpdateMaxPackageSize;
    tapClientId = kDefaultTapClientId;
    tapClientToken = kDefaultTapClientToken;
    tapServerUrl = kDefaultTapServerUrl;
}
