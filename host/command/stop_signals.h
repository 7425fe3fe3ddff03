// A user who stops an export with a signal still gets the exporter's Close, which removes the files that it made.
#pragma once

namespace Host {

// From now on SIGINT, SIGTERM and SIGHUP ask the export to stop, and a second of them ends the process outright. One
// that was ignored when the command started, as nohup ignores SIGHUP, stays ignored.
void CatchStopSignals();

// Throws a Failure once one of them has come.
void StopIfAsked();

}  // namespace Host
