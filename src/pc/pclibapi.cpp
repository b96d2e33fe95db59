/*
 * Each call ignores its arguments and returns at once with 0 or nothing, except the two directory
 * searches, which hand back the very entry pointer they were given, null included.
 */
#include "pc/pclibapi.h"

int EnableEvent(long) { return 0; }
int OpenEvent(unsigned long, long, long, long (*)()) { return 0; }
int TestEvent(long) { return 0; }
int CloseEvent(long) { return 0; }
int EnterCriticalSection() { return 0; }
void ExitCriticalSection() {}
void InitCARD(long) {}
int StartCARD() { return 0; }
void _bu_init() {}
int _card_info(long) { return 0; }
int _card_load(long) { return 0; }
int _card_clear(long) { return 0; }
DIRENTRY* firstfile(const char*, DIRENTRY* entry) { return entry; }
DIRENTRY* nextfile(DIRENTRY* entry) { return entry; }
int erase(const char*) { return 0; }
int format(const char*) { return 0; }
