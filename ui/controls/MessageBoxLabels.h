// The toolkit's message boxes keep a hidden, empty label for a second text they were not given;
// a screen reader still lists it. Installed once at start, every message box shown afterwards
// carries only the labels that have text.
#pragma once

void DropEmptyMessageLabels();
