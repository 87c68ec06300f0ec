// velmora-pitch: the pitch track of sound files (see batch.h; --help lists
// every option). `velmora-pitch FILE.wav` prints the viewer's own estimates
// as CSV on standard output, the same for any thread count.
#include "pitch/batch.h"

int main(int argc, char** argv) { return batch_main(argc, argv); }
