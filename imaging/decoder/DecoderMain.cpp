// tesvan-decode: the decoder process the programs start for each file an outside decoding
// library reads. The request arrives on its standard input and the file on descriptor 3; the
// picture leaves on descriptor 4.
#include "PxIsolatedDecoder.h"

int main()
{
    return PxIsolatedDecoder::Serve(0, 3, 4);
}
