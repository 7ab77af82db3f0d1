// The greedy widening written as plainly as it can be: the definition that
// Minimize's speed-ups are held to. Only the tests and the benchmark call
// it; tests/reference_minimize.cpp is a third form, kept apart from both
// as the tests' independent oracle.
#ifndef VESKA_MINIMIZE_PLAIN_H
#define VESKA_MINIMIZE_PLAIN_H

// The same PRODUCT as Minimize, from the same globals.
void MinimizePlain();

#endif
