#pragma once
// Ends the application's event loop on SIGINT and SIGTERM, so that a server stops through
// main's normal return, its sockets closed.

void QuitOnTerminationSignals();
