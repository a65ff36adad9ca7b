// tavrix-host register [--user] | unregister [--user]: the control and the reader object beside
// the program, for the machine or for the current user.
#pragma once

// Prints one line per file with the status its entry point gave; 0 when every file succeeded,
// 2 otherwise.
int RegisterCommand(bool doRegister, bool perUser);
