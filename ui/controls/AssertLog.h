// Where a program's toolkit assertions go: the toolkit's own handler opens a modal debug dialog
// that a shop owner can only kill, and a dialog inside a clipboard or embedding callback blocks
// the windows around it. Each program writes them to its standard error instead.
#pragma once

// Toolkit assertions from now on print a line "<program>: file:line function: condition message"
// on standard error and the program goes on.
void LogToolkitAssertions(const char* program);
