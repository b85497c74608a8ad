#pragma once

// The self-update as its callers see it: the verified release record and the
// version order, the release check, the verified download and the installer
// hand-off.
#include "app/update/feed_client.h"
#include "app/update/installer.h"
#include "app/update/release.h"
