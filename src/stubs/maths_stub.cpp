/*
 * Gives callers a constant 0 whatever angle or value they pass.
 */
#include "stubs/maths_stub.h"

int rsin(int) { return 0; }
int rcos(int) { return 0; }
int catan(int) { return 0; }
int ZKSTUB_SquareRoot(int) { return 0; }
