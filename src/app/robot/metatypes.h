#pragma once

// Registers the records that cross threads in queued signals and
// invocations (Event, EventList, TailState, the backup queue's Progress,
// BackupResult and lists of results, the network scan's Found and the
// updater's Release). Call once at start-up, before any worker thread exists;
// calling it again does no harm.
void register_metatypes();
