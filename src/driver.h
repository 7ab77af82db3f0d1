// The driver: the command line, then the phases in their order.
#ifndef VESKA_DRIVER_H
#define VESKA_DRIVER_H

// The driver's body, callable in-process; returns the exit status of a run
// that does not fail. Failures propagate as RunEnd.
int RunVeska(int argc, char* argv[]);

#endif
