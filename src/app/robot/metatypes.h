#pragma once

// Registers the records that cross threads in queued signals and
// invocations (Event, EventList, TailState, the backup queue's Progress,
// BackupResult and lists of results, and the network scan's Found). Call once
// at start-up, before any worker thread exists; calling it again does no harm.
void register_metatypes();
