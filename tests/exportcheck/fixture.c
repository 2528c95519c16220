/*
 * Supplies one WINAPI function that returns its argument plus one.
 */
#include <windows.h>

int WINAPI FixtureAdd(int a) { return a + 1; }
