// Stand-ins for the trigonometry and square root of the matrix and geometry
// routines until that module lands. They return 0.
#pragma once

int rsin(int a);
int rcos(int a);
int catan(int a);
int ZKSTUB_SquareRoot(int x);
