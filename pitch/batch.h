// The velmora-pitch program over many inputs: the inputs gathered (files,
// folders walked in sorted order, lists on standard input), each analysed
// (streamed through the built-in reader, or converted), its track written
// to standard output or under the output folder (mirroring the input
// folder, complete files only), progress on a terminal, a summary and the
// exit status. Linked into the program alone, with the converter.
#pragma once

// Runs the program; returns its exit status (0 all analysed, 1 any input
// failed or an output could not be written, 2 a bad command line).
int batch_main(int argc, char** argv);
