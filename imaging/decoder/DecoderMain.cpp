// tesvan-decode: the decoder process the programs start for each file an outside decoding
// library reads. The request arrives on its standard input and the file on descriptor 3; the
// picture leaves on descriptor 4.
#include "PxIsolatedDecoder.h"

// In the sanitized build: what an outside library leaves allocated when the process ends is no
// fault, and a leak report would turn a good answer into a failed exit.
extern "C" int __lsan_is_turned_off()
{
    return 1;
}

int main()
{
    return PxIsolatedDecoder::Serve(0, 3, 4);
}
