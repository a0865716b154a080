// Ending a process the test started.
#pragma once

#include <sys/types.h>

// Asks the child to end (SIGTERM), kills it when it has not within two seconds, and reaps it.
// Nothing for pid <= 0.
void EndChild(pid_t pid);
